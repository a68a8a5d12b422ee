// The direct parse against the simdjson walk it stands in for: the same texts accepted, the same
// tree (ranges, kinds, counts, subtrees) for each, and the walk's own messages for the rest.
#include "json/model/JSONTree.h"
#include "json/model/JSONTreeBuild.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

struct Walk {
  bool ok = false;
  JSONTree::NodeArray nodes;
};

Walk RunWalk(const QByteArray& text) {
  Walk w;
  JSONTreeBuild::Outcome outcome;
  w.ok = JSONTreeBuild::Best()(text.constData(), static_cast<size_t>(text.size()),
                               static_cast<size_t>(text.capacity()), w.nodes, outcome, nullptr);
  return w;
}

// Compares everything the tree tells about each value with what the walk recorded.
void ExpectSameTree(const QByteArray& text, const std::string& name) {
  const Walk walk = RunWalk(text);
  JSONTree::Storage storage;
  const bool direct = JSONTreeBuild::BuildDirect(text.constData(), static_cast<size_t>(text.size()), storage) ==
                      JSONTreeBuild::Direct::Built;
  ASSERT_EQ(direct, walk.ok) << name;
  JSONTree::ParseError error;
  auto tree = JSONTree::Parse(text, error);
  JSONTree::ParseError referenceError;
  auto reference = JSONTree::ParseReference(text, referenceError);
  ASSERT_EQ(tree != nullptr, walk.ok) << name;
  ASSERT_EQ(reference != nullptr, walk.ok) << name;
  if (!walk.ok) {
    EXPECT_EQ(error.message, referenceError.message) << name;
    EXPECT_EQ(error.offset, referenceError.offset) << name;
    EXPECT_FALSE(error.message.isEmpty()) << name;
    return;
  }
  ASSERT_EQ(tree->NodeCount(), walk.nodes.size()) << name;
  ASSERT_EQ(reference->NodeCount(), walk.nodes.size()) << name;
  for (quint32 i = 0; i < tree->NodeCount(); ++i) {
    const JSONTree::Node& want = walk.nodes[i];
    for (const JSONTree* t : {tree.get(), reference.get()}) {
      const JSONTree::Node got = t->At(i);
      ASSERT_EQ(got.valueStart, want.valueStart) << name << " node " << i;
      ASSERT_EQ(got.valueEnd, want.valueEnd) << name << " node " << i;
      ASSERT_EQ(got.subtreeEnd, want.subtreeEnd) << name << " node " << i;
      ASSERT_EQ(got.bits, want.bits) << name << " node " << i;
      ASSERT_EQ(t->NextSibling(i), want.subtreeEnd) << name << " node " << i;
      ASSERT_EQ(t->ChildCount(i), want.bits & JSONTree::kChildMask) << name << " node " << i;
    }
  }
  EXPECT_EQ(tree->Generate(0), reference->Generate(0)) << name;
}

// The build in parts against the one in one piece: the same acceptance, tree and message.
void ExpectSameInParts(const QByteArray& text, const std::string& name, std::initializer_list<int> counts = {2, 3, 7}) {
  JSONTree::ParseError error;
  const auto whole = JSONTree::Parse(text, error);
  for (const int parts : counts) {
    const std::string label = name + " in " + std::to_string(parts) + " parts";
    JSONTree::ParseError partsError;
    const auto tree = JSONTree::ParseInParts(text, partsError, parts);
    ASSERT_EQ(tree != nullptr, whole != nullptr) << label;
    if (!whole) {
      EXPECT_EQ(partsError.message, error.message) << label;
      EXPECT_EQ(partsError.offset, error.offset) << label;
      continue;
    }
    ASSERT_EQ(tree->NodeCount(), whole->NodeCount()) << label;
    EXPECT_EQ(tree->MemoryBytes(), whole->MemoryBytes()) << label;
    for (quint32 i = 0; i < tree->NodeCount(); ++i) {
      const JSONTree::Node want = whole->At(i);
      const JSONTree::Node got = tree->At(i);
      ASSERT_EQ(got.valueStart, want.valueStart) << label << " node " << i;
      ASSERT_EQ(got.valueEnd, want.valueEnd) << label << " node " << i;
      ASSERT_EQ(got.subtreeEnd, want.subtreeEnd) << label << " node " << i;
      ASSERT_EQ(got.bits, want.bits) << label << " node " << i;
    }
  }
}

struct DiffCase {
  const char* name;
  std::string text;
};

class JSONTreeDirectTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(JSONTreeDirectTest, AcceptsAndBuildsWhatTheWalkDoes) {
  const DiffCase& c = GetParam();
  const QByteArray text(c.text.data(), static_cast<qsizetype>(c.text.size()));
  ExpectSameTree(text, c.name);
  ExpectSameInParts(text, c.name);
}

// Copies of one value in an array.
std::string Repeated(const std::string& value, int count) {
  std::string s = "[";
  for (int i = 0; i < count; ++i) {
    if (i) s += ',';
    s += value;
  }
  return s + "]";
}

std::string Nested(int depth, const std::string& inner, bool objects) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += objects && i % 2 ? "{\"k\":" : "[";
  s += inner;
  for (int i = depth - 1; i >= 0; --i) s += objects && i % 2 ? "}" : "]";
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, JSONTreeDirectTest,
    ::testing::Values(
        DiffCase{"scalars", "[1, -0, 0.5, -12.5e+3, 1E-2, true, false, null, \"\", \"a\"]"},
        DiffCase{"root number", " 42 \n"}, DiffCase{"root string", "\"x\""}, DiffCase{"root literal", "null"},
        DiffCase{"huge numbers", "[123456789012345678901234567890, 1e400, -1e-400, 0.000000000000000000000001]"},
        DiffCase{"escapes", R"({"a\"b": "\\\/\b\f\n\r\t", "\u00e9": "\u0000x\u001F"})"},
        DiffCase{"escaped backslash before quote", R"(["a\\", "\\\\", "x\\\"y"])"},
        DiffCase{"surrogate pairs", R"(["\ud83d\ude00", "\uD834\uDD1E tail"])"},
        DiffCase{"raw multibyte", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\", \"\xE2\x80\xA8\"]"},
        DiffCase{"duplicate keys", R"({"a": 1, "a": [2], "a": {"a": null}})"},
        DiffCase{"empty containers", "[[], {}, [ ], { }, [[]], {\"e\": {}}, [\n]]"},
        DiffCase{"white space everywhere", " \t\r\n{ \"a\" \t:\n[ 1 ,\r\n2 ] , \"b\" : { } }\n "},
        DiffCase{"long strings", "[\"" + std::string(100, 'x') + "\\n" + std::string(37, 'y') + "\", \"" +
                                     std::string(16, 'z') + "\"]"},
        DiffCase{"string ending at a 16-byte edge", "[\"0123456789abcde\",\"0123456789abcd\\\"\"]"},
        DiffCase{"deep arrays at the limit", Nested(1024, "1", false)},
        DiffCase{"deep mixed at the limit", Nested(1024, "[]", true).substr(0)},
        DiffCase{"deep arrays past the limit", Nested(1025, "1", false)},
        DiffCase{"deep mixed past the limit", Nested(1026, "", true)},
        DiffCase{"deep last children", "[[[[1]],[[2,[3]]]],{\"a\":{\"b\":[]}}]"},
        // The walk passes over what follows a member value's colon unless it checks the gaps.
        DiffCase{"member value then colon", R"({"a": "b": 1, "c": 2}})"},
        DiffCase{"array item then colon", R"(["a":1}])"},
        DiffCase{"array item then colon inside", R"({"k":["x":{"y":2}}],"z":2})"},
        DiffCase{"array item then colon and more", R"(["a":1":"x\}])"},
        DiffCase{"nested item then colon", R"([["a":1],2])"},
        // Past what a value's packed entries hold: starts 64 KiB apart inside one block of 64
        // values, more children and bigger subtrees than a container's packed record takes.
        DiffCase{"long strings between values", Repeated("[1,\"" + std::string(70000, 'x') + "\",[2,{\"k\":3}]]", 40)},
        DiffCase{"many children", Repeated("[0,{}]", 5000)},
        DiffCase{"big subtree", "[" + Repeated("7", (1 << 20) + 5) + ",[]]"},
        // Refusals: each one must come back with the walk's own message and offset.
        DiffCase{"empty", ""}, DiffCase{"only space", "  \n"}, DiffCase{"trailing comma", "[1,]"},
        DiffCase{"trailing comma in object", "{\"a\":1,}"}, DiffCase{"missing comma", "[1 2]"},
        DiffCase{"missing colon", "{\"a\" 1}"}, DiffCase{"key not a string", "{a:1}"},
        DiffCase{"mismatched bracket", "[1}"}, DiffCase{"unclosed array", "[1, [2]"},
        DiffCase{"unclosed string", "[\"abc]"}, DiffCase{"control character", "[\"a\tb\"]"},
        DiffCase{"control character in key", "{\"a\nb\": 1}"}, DiffCase{"bad escape", R"(["a\x"])"},
        DiffCase{"short unicode escape", R"(["\u12"])"}, DiffCase{"lone high surrogate", R"(["\ud800x"])"},
        DiffCase{"lone low surrogate", R"(["\udc00"])"}, DiffCase{"high then high", R"(["\ud800\ud800"])"},
        DiffCase{"bad escape in key", R"({"\q": 1})"}, DiffCase{"leading zero", "[01]"},
        DiffCase{"bare minus", "[-]"}, DiffCase{"dot without digits", "[1.]"}, DiffCase{"plus sign", "[+1]"},
        DiffCase{"exponent without digits", "[1e+]"}, DiffCase{"bad literal", "[tru]"},
        DiffCase{"literal with tail", "[truex]"}, DiffCase{"capital literal", "[True]"},
        DiffCase{"two roots", "{} {}"}, DiffCase{"scalar then text", "1 2"}, DiffCase{"text after array", "[1] x"},
        DiffCase{"invalid UTF-8", "[\"\xC3\x28\"]"}, DiffCase{"overlong UTF-8", "[\"\xC0\xAF\"]"},
        DiffCase{"NUL outside strings", std::string("[1,\0 2]", 7)},
        DiffCase{"single quotes", "['a']"}, DiffCase{"comment", "[1 /* c */]"}, DiffCase{"late error",
                                                                                      "[" + std::string(5000, ' ') + "1,2,3,{\"a\":[true,false,nul]}]"}),
    [](const ::testing::TestParamInfo<DiffCase>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Small edits of valid documents: every byte inserted, dropped or changed at random places must
// be refused by both or give both the same tree.
TEST(JSONTreeDirectMutations, AgreeWithTheWalk) {
  const std::string seeds[] = {
      R"({"id": 12, "name": "r\u00e9cord \"7\"", "tags": ["a", "b\\"], "where": {"lat": -1.5e3, "n": null}})",
      R"([[], {}, [1, [2, [3, {"k": [true, false]}]]], "\ud83d\ude00", 0, -0.0])",
      "[\"\xC3\xA9\", {\"\": \"\"}, 1e10]"};
  const char alphabet[] = "{}[],:\"\\ 0123456789.eE+-tfnulrsa\x01\xC3\xA9";
  std::mt19937 random(20251227);
  int accepted = 0;
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 600; ++round) {
      std::string text = seed;
      const int edits = 1 + static_cast<int>(random() % 3);
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = random() % text.size();
        const char c = alphabet[random() % (sizeof(alphabet) - 1)];
        switch (random() % 3) {
          case 0: text.insert(at, 1, c); break;
          case 1: text.erase(at, 1); break;
          default: text[at] = c; break;
        }
      }
      const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
      accepted += RunWalk(bytes).ok ? 1 : 0;
      ExpectSameTree(bytes, "mutation of \"" + text + "\"");
      ExpectSameInParts(bytes, "mutation of \"" + text + "\"", {2, 5});
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GT(accepted, 50);  // the table above must reach the accepting side too
}

}  // namespace

namespace {

// Large documents of the shapes the cuts between parts are guessed on: the top-level members on
// lines of their own, on one line, members that look like top-level ones deeper down (so most
// guesses are wrong), a top-level object, and members past what packed records hold.
TEST(JSONTreeInParts, LargeDocumentsOfEveryShapeBuildTheTreeOfTheWholeWalk) {
  std::mt19937 random(76);
  const auto record = [&](int i, bool pretty) {
    const std::string nl = pretty ? "\n    " : "";
    std::string r = "{" + nl + "\"id\": " + std::to_string(i) + "," + nl + "\"name\": \"r, {\\\"" +
                    std::to_string(random() % 1000) + "\\\"},\"," + nl + "\"tags\": [";
    for (int t = 0; t < int(random() % 4); ++t) r += (t ? ", " : "") + std::string("{\"t\": ") + std::to_string(t) + "}";
    return r + "]" + (pretty ? "\n  " : "") + "}";
  };
  struct Shape {
    const char* name;
    std::string text;
  };
  std::vector<Shape> shapes;
  std::string pretty = "[\n", flat = "[", object = "{\n", deep = "[", wide = "[", many = "[";
  for (int i = 0; i < 4000; ++i) {
    pretty += (i ? ",\n  " : "  ") + record(i, true);
    flat += (i ? "," : "") + record(i, false);
    object += (i ? ",\n  \"k" : "  \"k") + std::to_string(i % 700) + "\": " + record(i, true);
    deep += (i ? ",[" : "[") + record(i, false) + "," + record(i + 1, false) + "]";
    wide += (i ? ", \"" : "\"") + std::string(random() % 3 ? 5 : 70000, 'w') + "\"";
  }
  for (int i = 0; i < 9000; ++i) many += (i ? ",[" : "[") + std::to_string(i) + ",{}]";
  shapes.push_back({"pretty", pretty + "\n]\n"});
  shapes.push_back({"one line", flat + "]"});
  shapes.push_back({"object", object + "\n}"});
  shapes.push_back({"deep look-alikes", deep + "]"});
  shapes.push_back({"wide", wide + "]"});
  shapes.push_back({"many members", many + "]"});
  shapes.push_back({"numbers", "[" + std::to_string(1) + [] {
                      std::string n;
                      for (int i = 0; i < 300000; ++i) n += "," + std::to_string(i * 7 - 5);
                      return n;
                    }() + "]"});
  // Members too long for a container's packed record, whose records are kept aside.
  shapes.push_back({"long members", [] {
                      std::string n = "[";
                      for (int i = 0; i < 40; ++i) {
                        n += i ? ",\n  [" : "\n  [";
                        for (int k = 0; k < 5000; ++k) n += (k ? "," : "") + std::to_string(k * i);
                        n += "]";
                      }
                      return n + "\n]";
                    }()});
  // A top level of a few large members, cut inside them: members of either kind, one of more
  // members than a packed record counts, an empty one, pretty members deeper down at the inner
  // indent (wrong guesses), and a refusal deep in the last one.
  const auto fewLarge = [&](bool object, bool brokenLast) {
    std::string t = object ? "{\n  \"a\": [\n    " : "[\n  [\n    ";
    for (int i = 0; i < 6000; ++i) t += (i ? ",\n    " : "") + record(i, i % 7 == 0);
    t += object ? "\n  ],\n  \"b\": {\n    " : "\n  ],\n  {\n    ";
    for (int i = 0; i < 3000; ++i) t += (i ? ",\n    \"m" : "\"m") + std::to_string(i % 900) + "\": " + record(i, false);
    t += object ? "\n  },\n  \"c\": [],\n  \"d\": [\n    " : "\n  },\n  [],\n  [\n    ";
    for (int i = 0; i < 3000; ++i) t += (i ? ",\n    " : "") + std::string(i == 2500 && brokenLast ? "nul" : "null");
    return t + (object ? "\n  ]\n}\n" : "\n  ]\n]\n");
  };
  shapes.push_back({"few large members of an object", fewLarge(true, false)});
  shapes.push_back({"few large members of an array", fewLarge(false, false)});
  shapes.push_back({"error in a large member", fewLarge(true, true)});
  // Refusals near and far from the cuts keep the whole walk's message and place.
  shapes.push_back({"late error", pretty + ",\n  {\"x\": nul}\n]"});
  shapes.push_back({"early error", "[\n  {\"x\": 1,}," + pretty.substr(1) + "]"});
  shapes.push_back({"text after it", pretty + "]\n x"});
  shapes.push_back({"unclosed", pretty});
  for (const Shape& shape : shapes) {
    ExpectSameInParts(QByteArray(shape.text.data(), qsizetype(shape.text.size())), shape.name, {2, 4, 8, 33});
    if (HasFatalFailure()) return;
  }
}

// Parts large enough for their tables to be mapped, which the join gives back as it reads them:
// what one thread gives back is never what another still reads.
TEST(JSONTreeInParts, PartsGivenBackAsTheyAreJoinedLeaveTheTreeOfTheWholeWalk) {
  const QByteArray member = "[" + QByteArray("1,").repeated(14) + "[]]";
  QByteArray text = "[\n";
  text.reserve(56 << 20);
  for (int i = 0; i < 1625000; ++i) text += (i ? ",\n" : "") + member;
  text += "\n]";
  ExpectSameInParts(text, "mapped parts", {2, 5});
}

TEST(JSONTreeCancel, ASetFlagStopsALargeParseInPartsWithoutAMessage) {
  QByteArray text = "[";
  text.reserve(20 << 20);
  while (text.size() < (18 << 20)) text += "1,";
  text += "1]";
  std::atomic<bool> cancelled{true};
  JSONTree::ParseError error;
  EXPECT_EQ(JSONTree::Parse(text, error, &cancelled), nullptr);
  EXPECT_TRUE(error.cancelled);
  EXPECT_TRUE(error.message.isEmpty());
  cancelled = false;
  auto tree = JSONTree::Parse(text, error, &cancelled);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->ChildCount(0), quint32(text.size() / 2));
}

TEST(JSONTreeCancel, ASetFlagStopsTheParseWithoutAMessage) {
  QByteArray text = "[";
  for (int i = 0; i < 30000; ++i) text += i ? ",1" : "1";
  text += "]";
  std::atomic<bool> cancelled{true};
  JSONTree::ParseError error;
  EXPECT_EQ(JSONTree::Parse(text, error, &cancelled), nullptr);
  EXPECT_TRUE(error.cancelled);
  EXPECT_TRUE(error.message.isEmpty());

  cancelled = false;
  JSONTree::ParseError none;
  auto tree = JSONTree::Parse(text, none, &cancelled);
  ASSERT_NE(tree, nullptr);
  EXPECT_FALSE(none.cancelled);
  EXPECT_EQ(tree->ChildCount(0), 30000u);
}

}  // namespace
