#include "tree/edit/EditTestSupport.h"

#include "common/CaseName.h"
#include "json/JSONRowPath.h"
#include "json/model/JSONTree.h"
#include "json/JSONSnapshots.h"
#include "tree/SourceSnapshotCache.h"
#include "tree/StructuredSourceTask.h"
#include "json/edit/JSONSourceEditTask.h"
#include "json/edit/JSONTreeSplice.h"

#include <gtest/gtest.h>

#include <future>
#include <random>
#include <set>

using EditTestSupport::ActionNamed;
using EditTestSupport::Failure;

namespace {

// Node for node and byte for byte, the tree of a whole parse.
::testing::AssertionResult SameTree(const JSONTree& made, const JSONTree& parsed) {
  if (made.Text() != parsed.Text()) return ::testing::AssertionFailure() << "texts differ";
  if (made.NodeCount() != parsed.NodeCount())
    return ::testing::AssertionFailure() << made.NodeCount() << " nodes, parse has " << parsed.NodeCount();
  for (quint32 i = 0; i < made.NodeCount(); ++i) {
    const JSONTree::Node& a = made.At(i);
    const JSONTree::Node& b = parsed.At(i);
    if (a.valueStart != b.valueStart || a.valueEnd != b.valueEnd || a.subtreeEnd != b.subtreeEnd || a.bits != b.bits)
      return ::testing::AssertionFailure() << "node " << i << ": " << a.valueStart << "-" << a.valueEnd << " end "
                                           << a.subtreeEnd << " bits " << a.bits << ", parse " << b.valueStart << "-"
                                           << b.valueEnd << " end " << b.subtreeEnd << " bits " << b.bits;
  }
  return ::testing::AssertionSuccess();
}

struct SpliceCase {
  const char* label;
  QByteArray source;
  const char* path;
  const char* action;
  const char* name = "";
  bool rename = false;
  bool replaceValue = false;
  const char* nodeType = "Number";
  const char* value = "1";
};

void PrintTo(const SpliceCase& c, std::ostream* os) { *os << c.label; }

ContentWork::TreeEdit Request(const SpliceCase& c) {
  ContentWork::TreeEdit r;
  r.treeBytes = c.source;
  r.path = QString::fromUtf8(c.path);
  r.parts = JSONRowPath::Parts(r.path);
  r.action = ActionNamed(c.action);
  r.name = QString::fromUtf8(c.name);
  r.rename = c.rename;
  r.replaceValue = c.replaceValue;
  r.nodeType = QString::fromUtf8(c.nodeType);
  r.value = QString::fromUtf8(c.value);
  return r;
}

QByteArray Nested(int depth, const QByteArray& inner) {
  QByteArray text;
  for (int i = 0; i < depth; ++i) text += i % 2 ? "{\"k\": " : "[";
  text += inner;
  for (int i = depth - 1; i >= 0; --i) text += i % 2 ? "}" : "]";
  return text;
}

QByteArray NestedPath(int depth) {
  QByteArray path("$");
  for (int i = 1; i < depth; ++i) path += i % 2 ? "[0]" : "[\"k\"]";
  return path;
}

const QByteArray kMixed =
    "{\n  \"caf\\u00e9\": [1, {\"x\": \"\\ud83d\\ude00\", \"x\": -0.0e-7}, []],\n"
    "  \"big\": 123456789012345678901234567890.5e+300,\n  \"s\": \"a\\\"b\\\\c\\n\",\n  \"empty\": {\n  },\n"
    "  \"dup\": 1, \"dup\": [true, false, null]\n}\n";

// Hundreds of values, containers among them at every offset of a 64-value word.
QByteArray Many() {
  QByteArray text("[");
  for (int i = 0; i < 300; ++i) {
    if (i) text += ", ";
    text += i % 3 ? QByteArray::number(i) : "{\"a\": [" + QByteArray::number(i) + ", {}], \"b\": \"\\u00e9\"}";
  }
  return text + "]";
}
const QByteArray kMany = Many();
// An array of more entries than a packed record counts (its record kept aside), a string long
// enough that its block keeps full starts, and containers before and after both.
QByteArray Wide() {
  QByteArray text("{\"first\": [1, {\"x\": 2}], \"big\": [");
  for (int i = 0; i < 5000; ++i) text += (i ? "," : "") + (i % 7 ? QByteArray::number(i) : QByteArray("[0]"));
  text += "], \"long\": \"" + QByteArray(70000, 'w') + "\", \"after\": [{\"a\": 1}, [2, {}]]}";
  return text;
}
const QByteArray kWide = Wide();
const QByteArray kManyMembers = "{\"keep\": 1, \"m\": " + kMany + ", \"z\": {\"q\": [null]}}";

const QByteArray kDeep = Nested(400, "7");
const QByteArray kDeepPath = NestedPath(400);

class JSONSplice : public ::testing::TestWithParam<SpliceCase> {};

// The tree made from the old tree and the splice is the tree of parsing the edited text, and the
// edit's result (bytes, preview, reveal) is the same whichever way the tree was made.
TEST_P(JSONSplice, MatchesAWholeParse) {
  const SpliceCase& c = GetParam();
  JSONTree::ParseError error;
  const auto before = JSONTree::Parse(c.source, error);
  ASSERT_TRUE(before) << error.message.toStdString();

  JSONSourceEditTask editor;
  QVariantList reveal;
  QByteArray edited;
  ASSERT_EQ(Failure([&] { edited = editor.EditJSONTree(c.source, Request(c), reveal); }), QString());
  ASSERT_TRUE(editor.LastJSONSplice());
  const auto parsed = JSONTree::Parse(edited, error);
  ASSERT_TRUE(parsed) << error.message.toStdString();
  const auto made = JSONTreeSplice::Apply(*before, edited, *editor.LastJSONSplice());
  ASSERT_TRUE(made);
  EXPECT_TRUE(SameTree(*made, *parsed));

  for (int mode : {0, 1, 2}) {
    ContentWork::TreeEdit r = Request(c);
    r.mode = mode;
    SourceSnapshotCache::Clear();
    JSONSourceEditTask whole;
    ContentWork::TreeEditResult plain;
    whole.PrepareTreeEdit(r, plain);
    SourceSnapshotCache::StoreJSON(c.source, before);
    JSONSourceEditTask spliced;
    ContentWork::TreeEditResult fast;
    spliced.PrepareTreeEdit(r, fast);
    ASSERT_TRUE(plain.bytes && fast.bytes);
    EXPECT_EQ(*fast.bytes, *plain.bytes);
    EXPECT_EQ(fast.preview, plain.preview) << mode;
    EXPECT_EQ(fast.reveal, plain.reveal);
    EXPECT_TRUE(SameTree(*fast.Root<JSONValue>().tree, *plain.Root<JSONValue>().tree));
  }
  SourceSnapshotCache::Clear();
}

INSTANTIATE_TEST_SUITE_P(
    Edits, JSONSplice,
    ::testing::Values(
        SpliceCase{"add to a one-line array", "[1, 2]", "$", "add"},
        SpliceCase{"add to an empty array", "[]", "$", "add", "", false, false, "Array"},
        SpliceCase{"add to an empty object with a line break", "{\n}", "$", "add", "n", false, false, "Dictionary"},
        SpliceCase{"add to an indented object", "{\n    \"a\": 1,\n    \"b\": [\n        true\n    ]\n}\n", "$",
                   "add", "c", false, false, "String", "tab\there \"q\" \\ \xF0\x9F\x98\x80"},
        SpliceCase{"add between escapes and duplicates", kMixed, "$[\"caf\\u00e9\"][1]", "add", "y", false, false,
                   "Null"},
        SpliceCase{"add to the empty member", kMixed, "$[\"empty\"]", "add", "z", false, false, "Boolean", " TRUE "},
        SpliceCase{"add to a nested empty array", kMixed, "$[\"caf\\u00e9\"][2]", "add", "", false, false, "Number",
                   "-12345678901234567890123.5E-400"},
        SpliceCase{"add deep down", kDeep, kDeepPath.constData(), "add", "", false, false, "Dictionary"},
        SpliceCase{"remove the first item", "[1, [2, [3]], 4]", "$[0]", "remove"},
        SpliceCase{"remove a middle container", "[1, [2, [3]], 4]", "$[1]", "remove"},
        SpliceCase{"remove the last item", "[1, [2, [3]], 4]", "$[2]", "remove"},
        SpliceCase{"remove the only item", "[ 7 ]", "$[0]", "remove"},
        SpliceCase{"remove a member with an escaped key", kMixed, "$[\"s\"]", "remove"},
        SpliceCase{"remove the last of duplicate members' container", kMixed, "$[\"big\"]", "remove"},
        SpliceCase{"replace a number by an object", kMixed, "$[\"big\"]", "edit", "", false, true, "Dictionary"},
        SpliceCase{"replace a container by a string", kMixed, "$[\"caf\\u00e9\"]", "edit", "", false, true, "String",
                   "\xED\x9F\xBF \xE2\x80\xA8"},
        SpliceCase{"replace the root", "  [1, {\"a\": 2}]  ", "$", "edit", "", false, true, "Number", "1E5"},
        SpliceCase{"replace deep down", kDeep, kDeepPath.constData(), "edit", "", false, true, "Array"},
        SpliceCase{"rename keeping the spaces around the colon", "{\"a\" \t:\n 1, \"b\": {\"c\": [2]}}", "$[\"b\"]",
                   "edit", "n\"ew", true},
        SpliceCase{"rename and replace", kMixed, "$[\"s\"]", "edit", "t", true, true, "Number", "-0"},
        SpliceCase{"add after a record kept aside and full starts", kWide, "$[\"after\"][0]", "add", "b"},
        SpliceCase{"remove before a record kept aside", kWide, "$[\"first\"]", "remove"},
        SpliceCase{"add to an array whose record is kept aside", kWide, "$[\"big\"]", "add", "", false, false,
                   "Dictionary"},
        SpliceCase{"replace inside an array whose record is kept aside", kWide, "$[\"big\"][14]", "edit", "", false,
                   true, "String", "s"},
        SpliceCase{"add among many", kMany, "$[99]", "add", "c", false, false, "Array"},
        SpliceCase{"add after many", kMany, "$", "add", "", false, false, "Dictionary"},
        SpliceCase{"remove a container among many", kMany, "$[36]", "remove"},
        SpliceCase{"remove a scalar among many", kMany, "$[37]", "remove"},
        SpliceCase{"replace a container among many", kMany, "$[150]", "edit", "", false, true, "Null"},
        SpliceCase{"rename a member holding many values", kManyMembers, "$[\"m\"]", "edit", "many", true},
        SpliceCase{"remove a member holding many values", kManyMembers, "$[\"m\"]", "remove"},
        SpliceCase{"replace many values by one", kManyMembers, "$[\"m\"]", "edit", "", false, true, "String", "x"}),
    CaseName::By(&SpliceCase::label));

// The edited tree is kept under the bytes the window goes on with, mark and all, whether it
// was spliced from the draft's tree or parsed whole: the next branch listing finds it instead of
// parsing the document again.
TEST(JSONSpliceCache, TheEditedTreeIsFoundByTheEditedSource) {
  for (const QByteArray& source : {QByteArray("\xEF\xBB\xBF{\"a\": 1}"), QByteArray("{\"a\": 1}")}) {
    for (bool draftKnown : {true, false}) {
      SourceSnapshotCache::Clear();
      // As the window's load leaves it: the draft's tree kept under the file's bytes.
      if (draftKnown) JSONSourceTask().JSONRoot(source);
      SpliceCase c{"rename", source, "$[\"a\"]", "edit", "b", true};
      JSONSourceEditTask task;
      ContentWork::TreeEditResult result;
      ASSERT_EQ(Failure([&] { task.PrepareTreeEdit(Request(c), result); }), QString());
      ASSERT_TRUE(result.bytes);
      EXPECT_EQ(QByteArrayView(*result.bytes).sliced(result.bytes->size() - 8), QByteArrayView("{\"b\": 1}"));
      const auto kept = SourceSnapshotCache::FindJSON(*result.bytes);
      EXPECT_TRUE(kept) << source.size() << draftKnown;
      EXPECT_EQ(kept, result.Root<JSONValue>().tree) << source.size() << draftKnown;
    }
  }
  SourceSnapshotCache::Clear();
}

// Near the parser's depth limit the whole text is parsed, so its refusal stands as it was.
TEST(JSONSpliceLimits, TooDeepAnEditIsRefusedAsAWholeParseRefusesIt) {
  const int depth = JSONTree::kMaxDepth;
  // The innermost container is as deep as may be; a new one inside it is one level too deep.
  const QByteArray source = Nested(depth, "0");
  const QByteArray innermost = NestedPath(depth);
  SpliceCase c{"too deep", source, innermost.constData(), "add", "n", false, false, "Dictionary"};
  JSONTree::ParseError error;
  const auto before = JSONTree::Parse(source, error);
  ASSERT_TRUE(before) << error.message.toStdString();

  JSONSourceEditTask editor;
  QVariantList reveal;
  const QByteArray edited = editor.EditJSONTree(source, Request(c), reveal);
  ASSERT_TRUE(editor.LastJSONSplice());
  EXPECT_FALSE(JSONTreeSplice::Apply(*before, edited, *editor.LastJSONSplice()));
  ASSERT_FALSE(JSONTree::Parse(edited, error));

  SourceSnapshotCache::StoreJSON(source, before);
  JSONSourceEditTask task;
  ContentWork::TreeEditResult result;
  EXPECT_EQ(Failure([&] { task.PrepareTreeEdit(Request(c), result); }), error.message);
  EXPECT_FALSE(result.bytes);
  SourceSnapshotCache::Clear();
}

// A note that does not describe the edited text, or a tree of other bytes, makes nothing.
TEST(JSONSpliceLimits, ANoteThatDoesNotFitMakesNoTree) {
  JSONTree::ParseError error;
  const QByteArray source("[1, 2]");
  const auto before = JSONTree::Parse(source, error);
  JSONSourceEditTask editor;
  QVariantList reveal;
  SpliceCase c{"add", source, "$", "add"};
  const QByteArray edited = editor.EditJSONTree(source, Request(c), reveal);
  JSONSpliceNote note = *editor.LastJSONSplice();
  ASSERT_TRUE(JSONTreeSplice::Apply(*before, edited, note));
  EXPECT_FALSE(JSONTreeSplice::Apply(*before, "[1, 2, 9]", note));
  EXPECT_FALSE(JSONTreeSplice::Apply(*JSONTree::Parse("[1, 3]", error), edited, note));
  JSONSpliceNote wrongCount = note;
  wrongCount.count = 3;
  EXPECT_FALSE(JSONTreeSplice::Apply(*before, edited, wrongCount));
  JSONSpliceNote twoValues = note;
  twoValues.replacement = ", 1, 1";
  EXPECT_FALSE(JSONTreeSplice::Apply(*before, "[1, 2, 1, 1]", twoValues));
}

// The same for a long text, compared in shares: one byte changed anywhere, before or after the
// edit, makes nothing, whether the nodes were laid out first (Build, then Attach) or not.
TEST(JSONSpliceLimits, ALongTextThatTheNoteDoesNotDescribeMakesNoTree) {
  QByteArray source("[");
  while (source.size() < (qsizetype(10) << 20)) source += "12345678, ";
  source += "0]";
  JSONTree::ParseError error;
  const auto before = JSONTree::Parse(source, error);
  ASSERT_TRUE(before);
  JSONSourceEditTask editor;
  QVariantList reveal;
  SpliceCase c{"add", source, "$", "add"};
  const QByteArray edited = editor.EditJSONTree(source, Request(c), reveal);
  const JSONSpliceNote note = *editor.LastJSONSplice();
  auto attached = [&](const QByteArray& text) {
    std::promise<std::shared_ptr<JSONTree>> built;
    built.set_value(JSONTreeSplice::Build(*before, note));
    return JSONTreeSplice::Attach(built.get_future(), *before, text, note);
  };
  const auto made = JSONTreeSplice::Apply(*before, edited, note);
  ASSERT_TRUE(made);
  const auto whole = JSONTree::Parse(edited, error);
  ASSERT_TRUE(whole);
  EXPECT_EQ(made->NodeCount(), whole->NodeCount());
  const auto madeInSteps = attached(edited);
  ASSERT_TRUE(madeInSteps);
  EXPECT_EQ(madeInSteps->NodeCount(), whole->NodeCount());
  EXPECT_EQ(madeInSteps->Text().constData(), edited.constData());
  for (const qsizetype at : {qsizetype(1), edited.size() / 4 + 1, edited.size() / 2, edited.size() - 12}) {
    QByteArray other = edited;
    other[at] = other[at] == '1' ? '2' : '1';
    EXPECT_FALSE(JSONTreeSplice::Apply(*before, other, note)) << at;
    EXPECT_FALSE(attached(other)) << at;
  }
}

// The tables' copy, value by value with nothing but Add and Close, as the tables' own copy
// must lay them down.
size_t CopyEach(JSONTree::Storage& out, const JSONTree::Storage& old, quint32 from, quint32 to, qint64 startShift,
                const std::vector<JSONTree::Storage::Changed>& changed) {
  const qint64 nodeShift = qint64(out.Count()) - qint64(from);
  size_t used = 0;
  for (quint32 k = from; k < to; ++k) {
    const bool container = old.IsContainer(k);
    const quint32 position = out.Add(quint32(qint64(old.Start(k)) + startShift), container);
    if (!container) continue;
    const auto it = std::find_if(changed.begin(), changed.end(), [k](const auto& c) { return c.node == k; });
    if (it != changed.end()) {
      out.Close(position, quint32(qint64(k) + nodeShift), it->record.subtreeEnd, it->record.childCount);
      ++used;
    } else {
      const JSONTree::Container record = old.Record(k);
      out.Close(position, quint32(qint64(k) + nodeShift), quint32(qint64(record.subtreeEnd) + nodeShift),
                record.childCount);
    }
  }
  return used;
}

::testing::AssertionResult SameTables(const JSONTree::Storage& made, const JSONTree::Storage& want) {
  if (made.Count() != want.Count() || made.ContainerCount() != want.ContainerCount())
    return ::testing::AssertionFailure() << made.Count() << " values, " << made.ContainerCount() << " containers; want "
                                         << want.Count() << ", " << want.ContainerCount();
  for (quint32 i = 0; i < want.Count(); ++i) {
    if (made.Start(i) != want.Start(i) || made.IsContainer(i) != want.IsContainer(i))
      return ::testing::AssertionFailure() << "value " << i << ": start " << made.Start(i) << " container "
                                           << made.IsContainer(i) << ", want " << want.Start(i) << " "
                                           << want.IsContainer(i);
    if (!want.IsContainer(i)) continue;
    const JSONTree::Container a = made.Record(i);
    const JSONTree::Container b = want.Record(i);
    if (made.Position(i) != want.Position(i) || a.subtreeEnd != b.subtreeEnd || a.childCount != b.childCount)
      return ::testing::AssertionFailure() << "container " << i << ": at " << made.Position(i) << " end "
                                           << a.subtreeEnd << " count " << a.childCount << ", want "
                                           << want.Position(i) << " " << b.subtreeEnd << " " << b.childCount;
  }
  // The same tables, full starts and records kept aside included.
  if (made.MemoryBytes() != want.MemoryBytes())
    return ::testing::AssertionFailure() << made.MemoryBytes() << " bytes, want " << want.MemoryBytes();
  return ::testing::AssertionSuccess();
}

// Tables of random values: mostly close together, now and then far apart (blocks of full
// starts), a third of them containers, some with records too big to pack.
struct RandomTables {
  std::mt19937& random;
  quint32 next = 0;  // the next value's start

  quint32 Gap() {
    const quint32 roll = random() % 100;
    return roll < 2 ? 40000 + random() % 60000 : 1 + random() % 30;
  }
  quint32 Below(quint32 limit) { return quint32(random() % limit); }
  JSONTree::Container Record(quint32 node) {
    const quint32 roll = Below(20);
    if (roll == 0) return {node + (quint32(1) << 20) + Below(100), Below(10)};  // too big a subtree
    if (roll == 1) return {node + 1 + Below(50), 4095 + Below(3)};              // too many entries
    return {node + 1 + Below(5000), Below(300)};
  }
  void Add(JSONTree::Storage& tables, quint32 count) {
    for (quint32 k = 0; k < count; ++k) {
      next += Gap();
      const bool container = random() % 3 == 0;
      const quint32 node = tables.Count();
      const quint32 position = tables.Add(next, container);
      if (container) {
        const JSONTree::Container record = Record(node);
        tables.Close(position, node, record.subtreeEnd, record.childCount);
      }
    }
  }
};

// The splice's copy of a run of values — the run starting anywhere in a block, after values of
// any number, so that the blocks line up or are offset by every amount — gives exactly the
// tables the value-by-value copy gives, records changed on the way included.
TEST(JSONSpliceCopy, GivesTheTablesOfACopyValueByValue) {
  std::mt19937 random(20261229);
  int cases = 0;
  for (quint32 residue = 0; residue < 64; ++residue) {
    for (int round = 0; round < 4; ++round, ++cases) {
      RandomTables make{random};
      JSONTree::Storage old;
      const quint32 count = 1 + random() % (round == 0 ? 100 : 1500);
      make.Add(old, count);
      old.Finish();
      const quint32 from = random() % count;
      const quint32 to = from + 1 + random() % (count - from);
      std::vector<JSONTree::Storage::Changed> changed;
      for (quint32 k = from; k < to; ++k)
        if (old.IsContainer(k) && random() % 8 == 0) changed.push_back({k, make.Record(k)});

      // Values before the run, as many as put it at the residue; the starts shifted up or down.
      JSONTree::Storage made;
      JSONTree::Storage want;
      const quint32 before = (from + residue) % 64 + 64 * (random() % 3);
      const quint32 seed = random();
      quint32 last = 0;
      for (JSONTree::Storage* tables : {&made, &want}) {
        std::mt19937 same(seed);
        RandomTables prefix{same};
        prefix.Add(*tables, before);
        last = prefix.next;
      }
      const qint64 lowest = qint64(last) + 1 - qint64(old.Start(from));
      const qint64 startShift = lowest + qint64(random() % 200000);
      ASSERT_EQ((made.Count() + 64 - from % 64) % 64, residue);

      const size_t used = made.CopyFrom(old, from, to, startShift, changed);
      EXPECT_EQ(used, CopyEach(want, old, from, to, startShift, changed));
      EXPECT_EQ(used, changed.size());
      // A second run after the first, as the splice copies the values after the edit.
      if (to < count) {
        for (JSONTree::Storage* tables : {&made, &want}) tables->Add(quint32(qint64(old.Start(to - 1)) + startShift + 1), false);
        const quint32 rest = to + random() % (count - to);
        made.CopyFrom(old, rest, count, startShift + 1, {});
        CopyEach(want, old, rest, count, startShift + 1, {});
      }
      made.Finish();
      want.Finish();
      ASSERT_TRUE(SameTables(made, want)) << "residue " << residue << " round " << round << ": " << count
                                          << " values, run " << from << "-" << to << " after " << before;
    }
  }
  EXPECT_EQ(cases, 256);
}

// A random document: an array of items of every size (so that an edit shifts the values after
// it by every amount), with long strings (blocks of full starts) and an array of more entries
// than a packed record counts.
QByteArray RandomDocument(std::mt19937& random, int items) {
  QByteArray text("[\n");
  for (int i = 0; i < items; ++i) {
    if (i) text += ",\n";
    const quint32 roll = random() % 40;
    if (roll == 0) {
      text += "\"" + QByteArray(qsizetype(20000 + random() % 50000), 'w') + "\"";
    } else if (roll == 1) {
      text += "[";
      for (int k = 0; k < 4100; ++k) text += k ? ",0" : "0";
      text += "]";
    } else if (roll < 20) {
      const int n = int(random() % 140);
      text += "{\"id\": " + QByteArray::number(i) + ", \"v\": [";
      for (int k = 0; k < n; ++k) text += (k ? ", " : "") + (k % 5 == 4 ? QByteArray("{\"q\": null}") : QByteArray::number(k));
      text += "], \"s\": \"x\\n\"}";
    } else {
      text += roll % 2 ? "true" : QByteArray::number(i);
    }
  }
  return text + "\n]\n";
}

// Replacing, removing and adding values at the start, in the middle and at the end of random
// documents gives the tree a whole parse of the edited text gives.
TEST(JSONSpliceCopy, RandomEditsMatchAWholeParse) {
  std::mt19937 random(59);
  std::set<qint64> shifts;
  int replaced = 0;
  for (int round = 0; round < 24; ++round) {
    const QByteArray source = RandomDocument(random, 60 + int(random() % 200));
    JSONTree::ParseError error;
    const auto before = JSONTree::Parse(source, error);
    ASSERT_TRUE(before) << error.message.toStdString();
    const quint32 items = before->ChildCount(0);
    const quint32 picks[] = {0, items / 2, items - 1, quint32(random() % items)};
    for (const quint32 item : picks) {
      const quint32 node = before->ChildAt(0, item);
      // Replaced by a value of another size, removed, and an entry added to it or to the root.
      for (int edit = 0; edit < 4; ++edit) {
        JSONSpliceNote note;
        QByteArray edited;
        if (edit == 0) {
          // Of as many values as make the shift the next one of every amount mod 64.
          const qint64 removed = qint64(before->NextSibling(node)) - qint64(node);
          const int n = int((qint64(replaced++) + removed + 63) % 64 + 64 * (random() % 2));
          QByteArray value("[");
          for (int k = 0; k < n; ++k) value += k ? ", 1" : "1";
          value += "]";
          note.kind = JSONSpliceNote::Kind::Replace;
          note.container = before->ValueStart(0);
          note.valueStart = note.start = before->ValueStart(node);
          note.valueEnd = note.end = before->ValueEnd(node);
          note.replacement = value;
          note.wrapOpen = "[";
          note.wrapClose = "]";
          edited = source.left(note.start) + value + source.mid(note.end);
        } else {
          const bool inItem = edit == 3 && before->IsContainer(node);
          SpliceCase c{"", source, "", edit == 1 ? "remove" : "add", "n", false, false, "Number", "5"};
          const QByteArray path = edit == 1 || inItem ? "$[" + QByteArray::number(item) + "]" : QByteArray("$");
          c.path = path.constData();
          JSONSourceEditTask editor;
          QVariantList reveal;
          ASSERT_EQ(Failure([&] { edited = editor.EditJSONTree(source, Request(c), reveal); }), QString());
          ASSERT_TRUE(editor.LastJSONSplice());
          note = *editor.LastJSONSplice();
        }
        const auto parsed = JSONTree::Parse(edited, error);
        ASSERT_TRUE(parsed) << error.message.toStdString();
        const auto made = JSONTreeSplice::Apply(*before, edited, note);
        ASSERT_TRUE(made) << "round " << round << " item " << item << " edit " << edit;
        ASSERT_TRUE(SameTree(*made, *parsed)) << "round " << round << " item " << item << " edit " << edit;
        shifts.insert(((qint64(parsed->NodeCount()) - qint64(before->NodeCount())) % 64 + 64) % 64);
      }
    }
  }
  EXPECT_EQ(shifts.size(), 64u);  // every alignment of the values after the edit was met
}

// In well-formed text whose tree is at hand, the container scan reads the tree; what it finds,
// and what it refuses, must be what the scan of the text finds, for every container, every
// wanted entry and every name checked.
TEST(JSONTreeScan, FindsWhatTheTextScanFinds) {
  const QByteArray documents[] = {
      kMixed, kMany, kManyMembers, kDeep, "[ 7 ]", "{}", "[\n]", " {\n  \"a\" :\t[1,2] , \"b\":{ }\n} ",
      "{\"\\u0061\": 1, \"a\": 2, \"\\\"\": [\"]\", \"\\\\\"], \"\\/\": {\"x\": \"}\"}}",
  };
  auto text = [](const JSONContainerScan& s) {
    QString out = QStringLiteral("first %1 last %2 count %3 dup %4").arg(s.first).arg(s.lastEnd).arg(s.count).arg(s.duplicateKey);
    if (s.match)
      out += QStringLiteral(" match %1 %2 %3 %4 %5 %6")
                 .arg(s.match->entryStart)
                 .arg(s.match->keyEnd)
                 .arg(s.match->valueStart)
                 .arg(s.match->valueEnd)
                 .arg(s.match->commaBefore)
                 .arg(s.match->commaAfter);
    return out;
  };
  int compared = 0;
  for (const QByteArray& document : documents) {
    JSONTree::ParseError error;
    const auto tree = JSONTree::Parse(document, error);
    ASSERT_TRUE(tree) << document.toStdString();
    for (quint32 node = 0; node < tree->NodeCount(); ++node) {
      const qint64 offset = tree->ValueStart(node);
      QList<QVariant> wanted{QVariant(), QVariant(qint64(0)), QVariant(qint64(-1)), QVariant(QStringLiteral("none"))};
      QList<QVariant> names{QVariant(), QVariant(QStringLiteral("none"))};
      quint32 child = tree->FirstChild(node);
      for (quint32 k = 0; tree->IsContainer(node) && k < tree->ChildCount(node); ++k, child = tree->NextSibling(child)) {
        wanted.append(QVariant(qint64(k + 1)));
        if (tree->KindOf(node) == JSONTree::Kind::Object) {
          wanted.append(QString::fromUtf8(tree->KeyBytes(child)));
          names.append(QString::fromUtf8(tree->KeyBytes(child)));
        }
      }
      for (const QVariant& w : wanted) {
        for (const QVariant& n : names) {
          JSONSourceEditTask task;
          JSONContainerScan fromText;
          JSONContainerScan fromTree;
          const QString textError = Failure([&] { fromText = task.ReadJSONContainer(document, offset, w, n); });
          const QString treeError =
              Failure([&] { fromTree = task.ReadJSONContainerFromTree(*tree, document, offset, w, n); });
          ASSERT_EQ(treeError, textError) << document.toStdString() << " at " << offset;
          ASSERT_EQ(text(fromTree), text(fromText)) << document.toStdString() << " at " << offset << " wanted "
                                                    << w.toString().toStdString() << " name "
                                                    << n.toString().toStdString();
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 1000);
}

}  // namespace
