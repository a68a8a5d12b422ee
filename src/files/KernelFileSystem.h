#pragma once

#include <QString>

// The kernel's own file systems (proc, sysfs and their kind). Their files are views of the
// kernel's state: the size they report says nothing of what a read gives, and bytes written to
// one are handed to the kernel as a command, never kept as a file. Any thread; no state.
namespace Files {

// The name of the kernel file system that holds the open descriptor ("proc", "sysfs", ...);
// empty for any other, or when it cannot be told.
QString KernelFileSystemOf(int fd);

// The same for path, links followed; for a path where nothing is, the folder nearest it that is.
QString KernelFileSystemAt(const QString& path);

// What a save into such a file system says, before anything is written.
QString KernelFileSystemSaveRefused(const QString& name);

}  // namespace Files
