/*
 * Builds paths for the application's folders and turns paths and sizes into text for display.
 * Locations grow downward from a base: the chain walker takes the base's native path, adds one
 * name at a time and answers with an empty string as soon as a step fails. The support folder
 * lookup runs that walker twice, first for the application's own folder and then for the caller's
 * chain below it. Folders made on the way have mode 0700. The shipped resources are only looked
 * up, and a request to create there raises an exception.
 */
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <sys/stat.h>

#include "core/UnsupportedOperationException.h"
#include "files/FolderItemExtension.h"
#include "files/stage/PosixFile.h"
#include "prefs/CoreBasicUI.h"

namespace FolderItemExtension {

namespace {

// Makes path and any missing folders above it, each private to the user.
bool MakePrivatePath(const QString& path) {
  if (path.isEmpty()) return false;
  if (IsFolder(path)) return true;
  const QString parent = Parent(path);
  // Parents come first, since mkdir makes a single level. The recursion ends at the nearest folder
  // that exists: with only /a present, /a/b/c makes b and then c.
  if (!parent.isEmpty() && !MakePrivatePath(parent)) return false;
  // mkdir also fails when another process made the folder in the meantime, so a folder found there
  // now counts as success; its mode is left as it is.
  return ::mkdir(PosixFile::Encode(path).constData(), 0700) == 0 || IsFolder(path);
}

// The user's real home folder; there is no sandbox container here to step out of.
QString UserHomeActual() {
  const QString home = QDir::homePath();
  return home.isEmpty() ? QString() : NativePath(home);
}

QString Grouped(double value, int decimals) {
  const bool negative = value < 0;
  QString digits = QString::number(std::fabs(value), 'f', decimals);
  QString fraction;
  const qsizetype dot = digits.indexOf(QLatin1Char('.'));
  if (dot >= 0) {
    fraction = digits.mid(dot);
    digits.truncate(dot);
  }
  // Working from the right keeps the remaining positions valid, because an insert shifts only what
  // lies behind it. Stopping before 0 keeps 123456 from getting a leading comma.
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
  QString text = digits + fraction;
  // The sign returns only if a nonzero digit survived the rounding: -0.04 with one decimal reads
  // 0.0, not -0.0.
  if (negative && text.contains(QRegularExpression(QStringLiteral("[1-9]"))))
    text.prepend(QLatin1Char('-'));
  return text;
}

}  // namespace

QString GetSubFolderItemBRV(const QString& base, const QStringList& chain) {
  if (base.isEmpty()) return {};
  QString current = NativePath(base);
  for (const QString& name : chain) {
    current = Child(current, name);
    if (current.isEmpty()) return {};
  }
  // Only the folder that holds the item must exist. The item itself may be missing, so the result
  // can serve as the place for a new file.
  const QString parent = Parent(current);
  if (parent.isEmpty()) return {};
  return Exists(parent) ? current : QString();
}

QString GetSubFolderItemBRV(bool create, const QString& base, const QStringList& chain) {
  if (!create) return GetSubFolderItemBRV(base, chain);
  if (base.isEmpty()) return {};
  QString current = NativePath(base);
  for (qsizetype i = 0; i < chain.size(); ++i) {
    const QString& name = chain.at(i);
    const QString child = Child(current, name);
    if (child.isEmpty()) return {};
    // The last name returns before the existence test and mkdir, so its item may be missing, a
    // file or a folder.
    if (i == chain.size() - 1) return child;
    if (Exists(child)) {
      if (!IsFolder(child)) {
        CoreBasicUI::DebugLogBRV(child + QStringLiteral(" is a file not a folder and there is more traversing to do."));
        return {};
      }
    } else {
      // The folder may appear between the Exists test and this call, so EEXIST is let through and
      // the IsFolder test below decides whether what is there can be used.
      if (::mkdir(PosixFile::Encode(child).constData(), 0700) != 0 && errno != EEXIST) {
        CoreBasicUI::DebugLogBRV(QStringLiteral("Failed to create required sub folder ") + name +
                                 QStringLiteral(" in: ") + child + QStringLiteral("; Error: ") +
                                 PosixFile::ErrorText(errno));
        return {};
      }
      if (!IsFolder(child)) {
        CoreBasicUI::DebugLogBRV(QStringLiteral("Failed to create required sub folder ") + name +
                                 QStringLiteral(" in: ") + child);
        return {};
      }
    }
    current = child;
  }
  // Reached only with an empty chain: the answer is base itself, and nothing was made.
  return current;
}

QString ApplicationSupportBase() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) return {};
  base = NativePath(base);
  // Missing folders above it are made too; the path is returned whether or not this succeeds.
  MakePrivatePath(base);
  return base;
}

QString ApplicationBundleFolder() {
  return NativePath(QCoreApplication::applicationDirPath());
}

QString GetLocalSupportFileBRV(bool create, bool inSupportFolder, const QStringList& chain) {
  if (inSupportFolder) {
    // The chain has a single name, which the walker returns without making it; that is why create
    // needs the separate step below.
    const QString support = GetSubFolderItemBRV(create, ApplicationSupportBase(),
                                                {QStringLiteral(NORVALK_BUNDLE_IDENTIFIER)});
    // Asked to create, the support folder itself is made too, private to the user.
    if (create) MakePrivatePath(support);
    // An empty chain gives the support folder itself, and an empty support path comes back as
    // empty.
    return GetSubFolderItemBRV(create, support, chain);
  }
  if (create)
    throw UnsupportedOperationException(QStringLiteral(
        "It is not possible to create missing folders within the App Bundle. Remind the develoepr "
        "they need to update their code."));
  // The shipped files: the program's own resources folder (a build), the installed data folder
  // reached from the program's folder, then the folder that holds the program.
  const QString bundle = ApplicationBundleFolder();
  const QStringList candidates = {Child(bundle, QStringLiteral("resources")),
                                  bundle.isEmpty() ? QString()
                                                   : NativePath(QDir(bundle).filePath(QStringLiteral(NORVALK_INSTALLED_RESOURCES))),
                                  Parent(bundle)};
  QString result;
  for (const QString& folder : candidates) {
    if (folder.isEmpty() || !IsFolder(folder)) continue;
    // Later folders are tried only until an item that exists is found. If none exists, the answer
    // comes from the last candidate that is a folder, and may be empty or name a missing item.
    if (!result.isEmpty() && Exists(result)) break;
    result = GetSubFolderItemBRV(folder, chain);
  }
  return result;
}

QString PathBRV(const QString& file, bool abbreviateHome) {
  const QString path = NativePath(file);
  if (path.isEmpty()) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("Failed to get native path for file: ") + path);
    return {};
  }
  if (!abbreviateHome) return path;
  const QString home = UserHomeActual();
  if (home.isEmpty() || !IsFolder(home)) return path;
  if (path.compare(home, Qt::CaseInsensitive) == 0) return QStringLiteral("~/");
  // The separator belongs to the stem so that a neighbour with a longer name is not taken for
  // home: with home /home/u, /home/u/x becomes ~/x while /home/u2/x stays whole. A home of /
  // already ends in one.
  const QString stem = home == QLatin1String("/") ? home : home + QLatin1Char('/');
  if (path.startsWith(stem, Qt::CaseInsensitive)) return QStringLiteral("~/") + path.mid(stem.size());
  return path;
}

// Mode 0 picks the decimal unit and mode -1 the binary unit that suits the magnitude, 1 to 9 fix
// the unit, and other modes give an empty string. The unit is picked before rounding, so 999999 in
// mode 0 becomes 1,000.0 KB, not 1.0 MB, before the fraction is trimmed.
QString FormatFileSize(double size, int mode, bool oneDecimal) {
  // Exactly -1 shows as two dashes; other negative sizes are formatted by magnitude and keep their
  // sign.
  if (size == -1) return QStringLiteral("--");
  const double magnitude = std::fabs(size);
  auto bytes = [&](int decimals) {
    return Grouped(size, decimals) + (size == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
  };
  auto unit = [&](double factor, const char* name) {
    return Grouped(size / factor, 1) + QLatin1String(name);
  };
  QString text;
  switch (mode) {
    case 0:
      if (magnitude < 1e3) text = bytes(0);
      else if (magnitude < 1e6) text = unit(1e3, " KB");
      else if (magnitude < 1e9) text = unit(1e6, " MB");
      else if (magnitude < 1e12) text = unit(1e9, " GB");
      else if (magnitude < 1e15) text = unit(1e12, " TB");
      else text = unit(1e15, " PB");
      break;
    case -1:
      if (magnitude < 1024.0) text = bytes(1);
      else if (magnitude < std::ldexp(1.0, 20)) text = unit(1024.0, " KiB");
      else if (magnitude < std::ldexp(1.0, 30)) text = unit(std::ldexp(1.0, 20), " MiB");
      else if (magnitude < std::ldexp(1.0, 40)) text = unit(std::ldexp(1.0, 30), " GiB");
      else if (magnitude < std::ldexp(1.0, 50)) text = unit(std::ldexp(1.0, 40), " TiB");
      else text = unit(std::ldexp(1.0, 50), " PiB");
      break;
    case 1: text = bytes(0); break;
    case 2: text = unit(1e3, " KB"); break;
    case 3: text = unit(1024.0, " KiB"); break;
    case 4: text = unit(1e6, " MB"); break;
    case 5: text = unit(std::ldexp(1.0, 20), " MiB"); break;
    case 6: text = unit(1e9, " GB"); break;
    case 7: text = unit(std::ldexp(1.0, 30), " GiB"); break;
    case 8: text = unit(1e12, " TB"); break;
    case 9: text = unit(std::ldexp(1.0, 40), " TiB"); break;
    default: return {};
  }
  if (!text.contains(QLatin1Char('.'))) return text;
  if (oneDecimal) {
    // The space in the pattern ties the match to the end of the number: 2.0 KB becomes 2 KB, while
    // 1.5 KB stays.
    const qsizetype at = text.indexOf(QLatin1String(".0 "));
    if (at >= 0) text.replace(at, 3, QLatin1String(" "));
    return text;
  }
  // The fraction is cut, not rounded: 1900 in mode 0 is 1.9 KB at first and ends as 1 KB. The
  // number holds no space, so the second field is the unit.
  const QStringList fields = text.split(QLatin1Char(' '));
  return text.left(text.indexOf(QLatin1Char('.'))) + QLatin1Char(' ') + fields.value(1);
}

}  // namespace FolderItemExtension
