#include "files/stage/FileRights.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "files/stage/SaveTestSeam.h"

namespace FileRights {

namespace {

// The whole of a listing or a value; the size asked first may have grown since.
template <typename Read>
bool ReadGrowing(QByteArray& into, Read read) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return false;
    into.resize(size);
    if (size == 0) return true;
    const ssize_t got = read(into.data(), size_t(size));
    if (got >= 0) {
      into.truncate(got);
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The attribute names of the file open at fd; empty where the file system keeps none.
bool Names(int fd, QList<QByteArray>& names) {
  names.clear();
  QByteArray list;
  if (!ReadGrowing(list, [fd](char* data, size_t size) { return ::flistxattr(fd, data, size); }))
    return errno == ENOTSUP || errno == ENOSYS;
  for (const QByteArray& name : list.split('\0'))
    if (!name.isEmpty()) names.append(name);
  return true;
}

bool Value(int fd, const QByteArray& name, QByteArray& value) {
  return ReadGrowing(value, [fd, &name](char* data, size_t size) {
    return ::fgetxattr(fd, name.constData(), data, size);
  });
}

bool PosixAclName(const QByteArray& name) { return name.startsWith("system.posix_acl_"); }

// An ACL read from fd, freed with it; null where the file system has none (Unsupported) or the
// read failed.
struct Acl {
  explicit Acl(int fd) : Value(::acl_get_fd(fd)), Unsupported(!Value && (errno == ENOTSUP || errno == ENOSYS)) {}
  ~Acl() {
    if (Value) ::acl_free(Value);
  }
  Acl(const Acl&) = delete;
  Acl& operator=(const Acl&) = delete;
  acl_t Value;
  bool Unsupported;
};

// Whether the file at `to` grants what the file at `from` grants: the same access ACL, or, where
// the file system keeps none, the same mode bits alone (compared by the caller).
bool SameAccess(int from, int to) {
  const Acl old(from);
  const Acl now(to);
  if (old.Unsupported) return now.Unsupported || (now.Value && ::acl_equiv_mode(now.Value, nullptr) == 0);
  return old.Value && now.Value && ::acl_cmp(old.Value, now.Value) == 0;
}

mode_t ModeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

}  // namespace

bool Copy(int from, const QByteArray& fromPath, int to, const QByteArray& toPath, QStringList& notKept) {
  notKept.clear();
  const mode_t mode = ModeOf(from);
  if (mode == mode_t(-1)) {
    notKept.append(QStringLiteral("mode"));
    return false;
  }
  // Both libraries go on past what they cannot set and report through a context of their own;
  // what counts is what the comparison below finds. First the access ACL with the permission bits
  // it carries (the group's bits are its mask).
  if (!SaveTestSeam::CallRefused("acl_set_fd"))
    ::perm_copy_fd(fromPath.constData(), from, toPath.constData(), to, nullptr);
  // The attributes xattr.conf does not mark as skipped or as permissions (the ACL above).
  if (!SaveTestSeam::CallRefused("fsetxattr"))
    ::attr_copy_fd(fromPath.constData(), from, toPath.constData(), to, nullptr, nullptr);
  // Setting an ACL may clear the set-group-ID bit; the bits are given back, which with an ACL
  // sets its mask from the group's bits, the mask just copied.
  if (ModeOf(to) != mode) ::fchmod(to, mode);

  if (ModeOf(to) != mode) notKept.append(QStringLiteral("mode"));
  if (!SameAccess(from, to)) notKept.append(QStringLiteral("access ACL"));
  QList<QByteArray> names;
  if (!Names(from, names)) {
    notKept.append(QStringLiteral("extended attributes"));
    return false;
  }
  for (const QByteArray& name : names) {
    if (PosixAclName(name) || ::attr_copy_action(name.constData(), nullptr) == ATTR_ACTION_SKIP) continue;
    QByteArray old;
    QByteArray now;
    if (!Value(from, name, old) || !Value(to, name, now) || old != now) notKept.append(QString::fromUtf8(name));
  }
  return notKept.isEmpty();
}

void ShareWithNamedReaders(int from, int to, bool folder) {
  const Acl source(from);
  if (!source.Value || ::acl_equiv_mode(source.Value, nullptr) == 0) return;
  const mode_t mode = ModeOf(to);
  if (mode == mode_t(-1)) return;
  // A named entry grants only what the mask lets through.
  bool maskReads = true;
  bool maskWrites = true;
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(source.Value, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t granted;
    if (::acl_get_tag_type(entry, &tag) != 0 || tag != ACL_MASK || ::acl_get_permset(entry, &granted) != 0) continue;
    maskReads = ::acl_get_perm(granted, ACL_READ) == 1;
    maskWrites = ::acl_get_perm(granted, ACL_WRITE) == 1;
  }
  // From the item's own bits, so an entry it inherited from its folder's default ACL grants nothing.
  acl_t shared = ::acl_from_mode(mode);
  if (!shared) return;
  bool added = false;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(source.Value, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_permset_t granted;
    if (::acl_get_tag_type(entry, &tag) != 0 || (tag != ACL_USER && tag != ACL_GROUP) ||
        ::acl_get_permset(entry, &granted) != 0 || !maskReads || ::acl_get_perm(granted, ACL_READ) != 1)
      continue;
    const bool writes = maskWrites && ::acl_get_perm(granted, ACL_WRITE) == 1;
    void* qualifier = ::acl_get_qualifier(entry);
    acl_entry_t copy;
    acl_permset_t given;
    const bool made = qualifier && ::acl_create_entry(&shared, &copy) == 0 && ::acl_set_tag_type(copy, tag) == 0 &&
                      ::acl_set_qualifier(copy, qualifier) == 0 && ::acl_get_permset(copy, &given) == 0 &&
                      ::acl_clear_perms(given) == 0 && ::acl_add_perm(given, ACL_READ) == 0 &&
                      (!folder || ::acl_add_perm(given, ACL_EXECUTE) == 0) &&
                      (!folder || !writes || ::acl_add_perm(given, ACL_WRITE) == 0) && ::acl_set_permset(copy, given) == 0;
    if (qualifier) ::acl_free(qualifier);
    if (!made) {
      ::acl_free(shared);
      return;
    }
    added = true;
  }
  if (added && ::acl_calc_mask(&shared) == 0 && ::acl_valid(shared) == 0) ::acl_set_fd(to, shared);
  ::acl_free(shared);
}

namespace {

bool Writes(acl_entry_t entry) {
  acl_permset_t granted;
  return ::acl_get_permset(entry, &granted) == 0 && ::acl_get_perm(granted, ACL_WRITE) == 1;
}

bool InGroups(gid_t group, const std::vector<gid_t>& groups) {
  for (const gid_t one : groups)
    if (one == group) return true;
  return false;
}

// The access check of an ACL; acl null: the mode bits alone.
bool AclLetsWrite(acl_t acl, uid_t owner, gid_t group, mode_t mode, uid_t user, const std::vector<gid_t>& groups) {
  if (user == 0) return true;
  if (user == owner) return (mode & S_IWUSR) != 0;
  if (!acl) {
    if (InGroups(group, groups)) return (mode & S_IWGRP) != 0;
    return (mode & S_IWOTH) != 0;
  }
  bool maskWrites = true;
  bool named = false;
  bool namedWrites = false;
  bool groupMatched = false;
  bool groupWrites = false;
  bool otherWrites = false;
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (::acl_get_tag_type(entry, &tag) != 0) return false;
    if (tag == ACL_MASK) {
      maskWrites = Writes(entry);
    } else if (tag == ACL_OTHER) {
      otherWrites = Writes(entry);
    } else if (tag == ACL_GROUP_OBJ) {
      if (InGroups(group, groups)) {
        groupMatched = true;
        groupWrites = groupWrites || Writes(entry);
      }
    } else if (tag == ACL_USER || tag == ACL_GROUP) {
      void* qualifier = ::acl_get_qualifier(entry);
      if (!qualifier) return false;
      const bool matches = tag == ACL_USER ? *static_cast<uid_t*>(qualifier) == user
                                           : InGroups(*static_cast<gid_t*>(qualifier), groups);
      ::acl_free(qualifier);
      if (!matches) continue;
      if (tag == ACL_USER) {
        named = true;
        namedWrites = Writes(entry);
      } else {
        groupMatched = true;
        groupWrites = groupWrites || Writes(entry);
      }
    }
  }
  if (named) return namedWrites && maskWrites;
  if (groupMatched) return groupWrites && maskWrites;
  return otherWrites;
}

}  // namespace

bool MayWrite(int fd, uid_t owner, gid_t group, mode_t mode, uid_t user, const std::vector<gid_t>& groups) {
  if (user == 0) return true;
  const Acl acl(fd);
  if (!acl.Value && !acl.Unsupported) return false;
  return AclLetsWrite(acl.Value, owner, group, mode, user, groups);
}

bool MayWritePath(const QByteArray& path, uid_t owner, gid_t group, mode_t mode, uid_t user,
                  const std::vector<gid_t>& groups) {
  if (user == 0) return true;
  acl_t acl = ::acl_get_file(path.constData(), ACL_TYPE_ACCESS);
  if (!acl && errno != ENOTSUP && errno != ENOSYS) return false;
  const bool writes = AclLetsWrite(acl, owner, group, mode, user, groups);
  if (acl) ::acl_free(acl);
  return writes;
}

}  // namespace FileRights
