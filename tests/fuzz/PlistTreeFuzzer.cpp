// The property-list tree editor's edits: random sequences of key renames, kind changes (a change
// that drops a dictionary's keys confirmed or cancelled), added, replaced and removed items on a
// parsed tree, applied through the editor's edits and, beside them, to a plain reference tree.
// After the sequence, and wherever the input asks, the tree is written in both forms and read
// back with the codec: it must equal the reference, keys in their order.
#include "FuzzSupport.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "dataeditor/plist/PropertyListDocumentBRV.h"
#include "dataeditor/plist/PropertyListTreeEdits.h"

namespace {

namespace E = PropertyListTreeEdits;
namespace P = PropertyListDocumentBRV;
using T = PlistObject::Type;
constexpr const char* kName = "plist_tree";

// A value as the reference keeps it: a scalar, or a collection of reference values (a
// dictionary's keys beside them, in order).
struct Ref {
  T type = T::String;
  // Set for scalars alone; a collection leaves it null and keeps its content in items.
  PlistRef scalar;
  // Runs parallel to items for a dictionary, so keys[i] names items[i] and both must change
  // together. It stays empty for an array.
  std::vector<QString> keys;
  std::vector<Ref> items;
  bool IsCollection() const { return type == T::Array || type == T::Dictionary; }
};

// Recursion copies the structure into plain vectors, so later edits to the tree's collections
// cannot show up in the reference. Scalars are kept by handle.
Ref FromValue(const PlistRef& v) {
  Ref r;
  r.type = v->GetType();
  if (r.type == T::Dictionary) {
    for (qsizetype i = 0; i < v->Count(); ++i) {
      r.keys.push_back(v->KeyAt(i));
      r.items.push_back(FromValue(v->ValueAt(i)));
    }
  } else if (r.type == T::Array) {
    for (qsizetype i = 0; i < v->Count(); ++i) r.items.push_back(FromValue(v->At(i)));
  } else {
    r.scalar = v;
  }
  return r;
}

// What differs between a value read back and the reference ("" when nothing); XML keeps dates
// to the whole second.
QString Differs(const PlistRef& v, const Ref& r, bool xml, const QString& at) {
  if (!v) return at + QStringLiteral(": missing");
  if (v->GetType() != r.type) return at + QStringLiteral(": kind %1, not %2").arg(P::Kind(v), P::Kind(r.scalar));
  if (r.type == T::Dictionary) {
    if (v->Count() != qsizetype(r.keys.size())) return at + QStringLiteral(": %1 entries").arg(v->Count());
    // Entries are compared by position and not looked up by key, so a dictionary with the right
    // entries in another order still counts as different.
    for (size_t i = 0; i < r.keys.size(); ++i) {
      if (v->KeyAt(qsizetype(i)) != r.keys[i])
        return at + QStringLiteral(": key %1 is \"%2\", not \"%3\"").arg(i).arg(v->KeyAt(qsizetype(i)), r.keys[i]);
      // The path grows with each level, so a mismatch deep in the tree is reported as, say,
      // root/list/2/d.
      const QString d = Differs(v->ValueAt(qsizetype(i)), r.items[i], xml, at + "/" + r.keys[i]);
      if (!d.isEmpty()) return d;
    }
    return QString();
  }
  if (r.type == T::Array) {
    if (v->Count() != qsizetype(r.items.size())) return at + QStringLiteral(": %1 items").arg(v->Count());
    for (size_t i = 0; i < r.items.size(); ++i) {
      const QString d = Differs(v->At(qsizetype(i)), r.items[i], xml, at + "/" + QString::number(i));
      if (!d.isEmpty()) return d;
    }
    return QString();
  }
  if (r.type == T::Date && xml) {
    // Both sides are floored because the reference may hold a fraction that the XML form drops:
    // 10.7 and 10.0 both give 10. The binary form takes the exact comparison below.
    if (std::floor(v->AbsoluteTime()) != std::floor(r.scalar->AbsoluteTime())) return at + QStringLiteral(": date");
    return QString();
  }
  return PlistObject::Equal(v, r.scalar) ? QString() : at + QStringLiteral(": value");
}

// The reference's own idea of a kind change between collections and of a scalar made one.
Ref Restructured(const Ref& r, const QString& kind, const PlistRef& converted) {
  // The caller skips a change to the same kind, so an Array request arrives here with a dictionary
  // or a scalar, and a Dictionary request with an array or a scalar.
  Ref out;
  out.type = converted->GetType();
  if (kind == QLatin1String("Array")) {
    if (r.type == T::Dictionary) {
      // The values stay in order and the keys are left behind; this is the one change that drops
      // content.
      out.items = r.items;
    } else {
      // A scalar becomes the single item of the new array.
      out.items.push_back(r);
    }
  } else if (kind == QLatin1String("Dictionary")) {
    if (r.type == T::Array) {
      // An array of three items gets the keys "Key 0", "Key 1" and "Key 2", in item order.
      for (size_t i = 0; i < r.items.size(); ++i) out.keys.push_back(QStringLiteral("Key ") + QString::number(i));
      out.items = r.items;
    } else {
      out.keys.push_back(QStringLiteral("key"));
      out.items.push_back(r);
    }
  } else {
    // The reference adopts the editor's own result here, so this path tests that the value is
    // stored and written, not that the conversion chose the right scalar.
    out = FromValue(converted);  // scalar conversions go through their text
  }
  return out;
}

// Indexed with arg % 7, so the modulus must follow the length of this list; the same holds for
// kKeys and its 8.
const char* const kKinds[] = {"Array", "Dictionary", "Boolean", "Data", "Date", "Number", "String"};
// Several names are meant to collide: "name" and "list" are in the starting tree, "New Key" comes
// from an add, and "Key 0" and "key" from kind changes.
const char* const kKeys[] = {"a", "b", "name", "New Key", "", "list", "Key 0", "key"};

// Dictionaries and arrays are nested in each other both ways, so a walk can reach an item by key
// and by index at several depths.
const char kStart[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>name</key><string>x</string>
<key>list</key><array><string>a</string><integer>1</integer><dict><key>d</key><true/></dict></array>
<key>nested</key><dict><key>deep</key><array><real>1.5</real><dict><key>e</key><string>f</string></dict></array></dict>
<key>blob</key><data>AAE=</data>
<key>when</key><date>2001-01-01T00:00:10Z</date>
</dict></plist>)";

// Past the end Next() gives 0 and moves nothing, so a step whose bytes run out still completes,
// with zeros for the rest.
struct Reader {
  const uint8_t* data;
  size_t size;
  bool More() const { return size > 0; }
  unsigned Next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

// Writes the tree in each form and compares what reads back with the reference. Dates are held to
// the exact value in the binary pass alone.
void CheckWritten(const PlistRef& root, const Ref& ref, const QString& when) {
  for (const bool binary : {false, true}) {
    QByteArray bytes;
    FUZZ_CHECK(P::Encode(root, binary, bytes), kName, when + QStringLiteral(": the tree could not be written"));
    const PlistRef back = P::Parse(bytes);
    const QString d = Differs(back, ref, !binary, QStringLiteral("root"));
    FUZZ_CHECK(d.isEmpty(), kName, when + (binary ? QStringLiteral(", binary: ") : QStringLiteral(", XML: ")) + d);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Parsed once per process and shared by all inputs, which is why edits must go to the copy made
  // below and never to this tree.
  static const PlistRef start = P::Parse(QByteArray(kStart));
  FUZZ_CHECK(start, kName, QStringLiteral("the starting tree does not read"));
  PlistRef root = E::Editable(start);
  Ref ref = FromValue(start);
  Reader in{data, size};
  int step = 0;
  // Each round reads at least one byte for pick, so the loop ends with the input.
  while (in.More()) {
    // The item: down from the root while the input says so, each collection shown (made
    // editable in its parent) on the way, as the rows are.
    PlistRef parent, value = root;
    // Stays null while the item is the root; the edits below use that to tell that there is no
    // parent to change.
    Ref* parentRef = nullptr;
    Ref* valueRef = &ref;
    QString key;
    qsizetype index = -1, position = -1;
    // A pick divisible by 3 stops the walk, any other goes one level down using one more byte.
    // From the fresh tree of five entries, bytes 1, 1, 0 choose entry 1 % 5, "list", and stop
    // there; 3, 0 would then remove it.
    for (unsigned pick = in.Next(); valueRef->IsCollection() && pick % 3 != 0 && in.More(); pick = in.Next()) {
      const bool dictionary = valueRef->type == T::Dictionary;
      const size_t count = valueRef->items.size();
      // An empty collection has no child to choose, and the modulus below would divide by zero.
      if (count == 0) break;
      position = qsizetype(in.Next() % count);
      key = dictionary ? valueRef->keys[size_t(position)] : QString();
      // A child is addressed either by key or by index, with -1 marking the dictionary case;
      // position serves the reference in both.
      index = dictionary ? -1 : position;
      parent = value;
      parentRef = valueRef;
      const PlistRef child = dictionary ? parent->Get(key) : parent->At(index);
      FUZZ_CHECK(child, kName, QStringLiteral("step %1: no child at %2").arg(step).arg(position));
      // The walk goes on from the returned child, not the one looked up, so that a later edit
      // lands in the tree under root. The reference pointer moves down in step.
      value = E::EditableChild(parent, key, index, child);
      valueRef = &parentRef->items[size_t(position)];
    }
    // Both bytes are read whatever the edit is, so the bytes a step takes after its walk do not
    // depend on the operation.
    const unsigned op = in.Next() % 6;
    const unsigned arg = in.Next();
    const QString when = QStringLiteral("step %1 (edit %2)").arg(step).arg(op);
    switch (op) {
      case 0: {  // rename
        const QString newKey = QString::fromLatin1(kKeys[arg % 8]);
        // Called before the parent is examined, so the root and array items are tried too and must
        // be turned down.
        const E::Rename r = E::RenameKey(parent, key, newKey);
        if (!parentRef || parentRef->type != T::Dictionary) {
          FUZZ_CHECK(r == E::Rename::NotInADictionary, kName, when + QStringLiteral(": renamed outside a dictionary"));
          break;
        }
        bool taken = false;
        for (const QString& k : parentRef->keys) taken = taken || (k == newKey && newKey != key);
        // The unchanged case comes first, since a key always collides with itself. Renaming "name"
        // to "name" is Unchanged, to "list" is Taken while that key exists, and to an absent "b"
        // is Renamed.
        const E::Rename expected = newKey == key ? E::Rename::Unchanged : taken ? E::Rename::Taken : E::Rename::Renamed;
        FUZZ_CHECK(r == expected, kName, when + QStringLiteral(": rename to \"%1\" answered %2").arg(newKey).arg(int(r)));
        // Replaced in place, because a rename must keep the entry's position in the order.
        if (r == E::Rename::Renamed) parentRef->keys[size_t(position)] = newKey;
        break;
      }
      case 1: {  // kind change
        const QString kind = QString::fromLatin1(kKinds[arg % 7]);
        if (P::Kind(value) == kind) break;
        const E::Retyping retyping = E::Retype(value, kind);
        const bool toScalar = kind != QLatin1String("Array") && kind != QLatin1String("Dictionary");
        if (valueRef->IsCollection() && toScalar) {
          FUZZ_CHECK(!retyping.value, kName, when + QStringLiteral(": a collection became ") + kind);
          break;
        }
        // A conversion between scalars may be refused; then neither side changes.
        if (!retyping.value) break;
        // An empty dictionary has no keys to lose, and an array made a dictionary only gains them,
        // so neither counts as dropping content.
        const bool drops = valueRef->type == T::Dictionary && !valueRef->items.empty() && kind == QLatin1String("Array");
        FUZZ_CHECK(retyping.dropsContent == drops, kName, when + QStringLiteral(": dropped content not told right"));
        FUZZ_CHECK(retyping.value->IsMutable() || !retyping.value->IsCollection(), kName,
                   when + QStringLiteral(": a retyped collection is not editable"));
        // The high bit of arg cancels: 7 and 133 both choose Array, but 133 has the bit set and
        // leaves tree and reference as they were.
        if (retyping.dropsContent && (arg & 0x80)) break;  // the question answered Cancel
        *valueRef = Restructured(*valueRef, kind, retyping.value);
        // The item may be the root, which has no parent to store into; root is passed so that it
        // can be replaced, as the reference root was just above.
        E::Store(parent, key, index, retyping.value, root);
        break;
      }
      case 2: {  // add, to the item when it is a collection, else beside it
        const PlistRef target = valueRef->IsCollection() ? value : parent;
        Ref* targetRef = valueRef->IsCollection() ? valueRef : parentRef;
        const E::Added added = E::Add(target, QString::fromLatin1(kKinds[arg % 7]));
        if (!targetRef) {
          FUZZ_CHECK(!added.value, kName, when + QStringLiteral(": added to a scalar root"));
          break;
        }
        FUZZ_CHECK(added.value, kName, when + QStringLiteral(": nothing added"));
        if (targetRef->type == T::Array) {
          FUZZ_CHECK(added.index == qsizetype(targetRef->items.size()), kName, when + QStringLiteral(": not appended"));
          // The new value is copied from the editor's answer, so what is checked is where it was
          // added, not which default content it has.
          targetRef->items.push_back(FromValue(added.value));
        } else {
          auto holds = [&](const QString& k) {
            return std::find(targetRef->keys.begin(), targetRef->keys.end(), k) != targetRef->keys.end();
          };
          QString expected = QStringLiteral("New Key");
          // Finds the first free name: with "New Key" and "New Key 1" present, the expected key is
          // "New Key 2".
          for (int n = 1; holds(expected); ++n) expected = QStringLiteral("New Key ") + QString::number(n);
          FUZZ_CHECK(added.key == expected, kName, when + QStringLiteral(": added under \"%1\"").arg(added.key));
          targetRef->keys.push_back(expected);
          targetRef->items.push_back(FromValue(added.value));
        }
        break;
      }
      case 3: {  // remove
        const bool removed = E::Remove(parent, key, index);
        // Removal must succeed for every item with a parent and fail for the root.
        FUZZ_CHECK(removed == (parentRef != nullptr), kName, when + QStringLiteral(": removal answered wrong"));
        if (!parentRef) break;
        if (parentRef->type == T::Dictionary) parentRef->keys.erase(parentRef->keys.begin() + position);
        // This invalidates valueRef, which points into the same vector; the next step starts again
        // from the root.
        parentRef->items.erase(parentRef->items.begin() + position);
        break;
      }
      case 4: {  // a scalar typed over
        if (valueRef->IsCollection()) break;
        // Odd values of arg give integers from -127 to 127, even ones a string from kKeys, such as
        // "name" for 2.
        const PlistRef typed = (arg & 1) ? PlistObject::NewInteger(qint64(arg) - 128)
                                         : PlistObject::NewString(QString::fromLatin1(kKeys[arg % 8]));
        E::Store(parent, key, index, typed, root);
        *valueRef = FromValue(typed);
        break;
      }
      case 5:
        // The sequence goes on with the same tree afterwards, so edits are also tried on a tree
        // that has already been written.
        CheckWritten(root, ref, when);
        break;
    }
    ++step;
  }
  // Runs for every input that gets this far, so an empty one still checks the unedited copy.
  CheckWritten(root, ref, QStringLiteral("at the end"));
  // The parsed start is never edited through the copies the edits made.
  FUZZ_CHECK(Differs(start, FromValue(P::Parse(QByteArray(kStart))), false, QStringLiteral("start")).isEmpty(), kName,
             QStringLiteral("an edit changed the parsed tree it started from"));
  return 0;
}
