// CHILDREN's rows made from views into the tree against the plain construction of each row
// (sorted members, decoded names, literal paths, parts by position for repeated names), on
// documents chosen for what tends to go wrong: escapes, surrogate pairs, repeated names,
// numbers no double holds, deep nesting.
#include "tree/TaskHarness.h"

#include "core/DocumentText.h"
#include "json/JSONRowPath.h"
#include "tree/StructuredSourceTask.h"

#include <QStringBuilder>

#include <gtest/gtest.h>

namespace {

constexpr auto kJSON = ContentWork::SourceKind::JSON;

// The rows as one would write them out by hand from the tree, without views.
QList<SourceNodeRow> PlainRows(JSONSourceTask& task, const QByteArray& doc, const QString& path,
                               const QVariantList& givenParts) {
  const JSONValue root = task.JSONRoot(doc);
  // Given parts win over the path, because a path cannot tell repeated names apart. In
  // {"a":[1],"a":{...}} the path $["a"] fits both members, while the part 1 means the second.
  const QVariantList parentParts = givenParts.isEmpty() ? JSONRowPath::Parts(path) : givenParts;
  const JSONValue node = JSONRowPath::Resolve(root, parentParts);
  QList<SourceNodeRow> rows;
  // A parent that cannot be found gives no rows rather than a failure.
  if (node.IsNull()) return rows;
  const JSONTree& tree = *node.tree;
  // A child's parts are its parent's parts plus one step, so they locate it from the root without
  // reading the path.
  auto add = [&](quint32 child, const QString& label, const QString& childPath, const QVariant& step) {
    SourceNodeRow row = task.JSONRow(JSONValue{node.tree, child}, label, childPath);
    row.parts = parentParts;
    row.parts.append(step);
    rows.append(row);
  };
  if (node.Kind() == JSONTree::Kind::Array) {
    quint32 child = tree.FirstChild(node.index);
    for (quint32 i = 0; i < tree.ChildCount(node.index); ++i, child = tree.NextSibling(child)) {
      const QString label = QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
      // The step's type carries meaning: a qint64 is an item's index, a quint32 a member's place
      // in the source, and a string a member's name.
      add(child, label, path + label, QVariant::fromValue<qint64>(i));
    }
  } else if (node.Kind() == JSONTree::Kind::Object) {
    const QList<quint32> members = task.SortedMembers(node);
    // The rows come out sorted, but a repeated name steps by its place in the source, so that
    // order is collected separately.
    QList<quint32> sourceOrder;
    for (quint32 c = tree.FirstChild(node.index), i = 0; i < tree.ChildCount(node.index); ++i, c = tree.NextSibling(c))
      sourceOrder.append(c);
    for (qsizetype m = 0; m < members.size(); ++m) {
      const QByteArray key = tree.KeyBytes(members.at(m));
      const bool repeated = (m > 0 && tree.KeyBytes(members.at(m - 1)) == key) ||
                            (m + 1 < members.size() && tree.KeyBytes(members.at(m + 1)) == key);
      const QString label = DocumentText::FromUtf8(key);
      const QVariant step = repeated ? QVariant::fromValue<quint32>(static_cast<quint32>(sourceOrder.indexOf(members.at(m))))
                                     : QVariant(label);
      add(members.at(m), label, path % u'[' % JSONRowPath::KeyLiteral(label) % u']', step);
    }
  }
  return rows;
}

// Each level adds an object and an array, so a depth of 300 means 600 nested containers around the
// innermost object, whose first name is a surrogate pair.
QByteArray Deep(int depth) {
  QByteArray doc;
  for (int i = 0; i < depth; ++i) doc += "{\"d\":[";
  doc += "{\"\\ud83d\\ude00\":1,\"x\":null}";
  for (int i = 0; i < depth; ++i) doc += "]}";
  return doc;
}

// Must match Deep level by level: Deep(1) is {"d":[{...}]} and DeepPath(1) is $["d"][0], the
// innermost object.
QString DeepPath(int depth) {
  QString path = QStringLiteral("$");
  for (int i = 0; i < depth; ++i) path += QStringLiteral("[\"d\"][0]");
  return path;
}

struct Case {
  const char* name;
  QByteArray doc;
  QString path;
  QVariantList parts;  // given: they locate the parent instead of the path
};

TEST(JSONChildRowsTest, ViewsGiveThePlainRowsExactly) {
  const QByteArray longText(5000, 'w');
  const QList<Case> cases = {
      {"escaped names", "{\"q\\\"k\":{\"in\":1},\"b\\\\s\":[2],\"\\u00e9\":3,\"\":4,\"tab\\t\":\"\\n\"}", "$", {}},
      {"surrogate pairs", "{\"\\ud83d\\ude00\":\"\\ud83d\\ude01 x\",\"z\":[\"\\ud834\\udd1e\"]}", "$", {}},
      {"surrogate item", "{\"\\ud83d\\ude00\":\"a\",\"z\":[\"\\ud834\\udd1e\",\"\\u00e9\\u0000\"]}", "$[\"z\"]", {}},
      {"repeated names", "{\"b\":1,\"a\":\"first\",\"A\":0,\"a\":\"second\",\"\\u0061\":\"third\",\"c\":{}}", "$", {}},
      {"under a repeated name", "{\"a\":[1],\"a\":{\"k\":2,\"k\":[3]}}", "$[\"a\"]",
       QVariantList{QVariant::fromValue<quint32>(1)}},
      {"huge numbers", "[123456789012345678901234567890,-0.0,1e-400,1E+400,-12.50e3]", "$", {}},
      {"scalars of every kind", "{\"t\":true,\"f\":false,\"n\":null,\"s\":\"\",\"o\":{},\"a\":[],\"l\":\"" + longText + "\"}",
       "$", {}},
      {"deep nesting", Deep(300), DeepPath(300), {}},
      {"empty object", "{}", "$", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A task of its own, so the expected rows share no state with the runs they are compared with.
    JSONSourceTask plainTask;
    const QList<SourceNodeRow> expected = PlainRows(plainTask, c.doc, c.path, c.parts);

    auto listed = TaskHarness::Make<ContentWork::Children>(kJSON, c.doc, c.path);
    listed.parts = c.parts;
    const auto list = TaskHarness::Run(listed);
    ASSERT_EQ(list->error, QString());
    ASSERT_TRUE(list->rows.has_value());
    EXPECT_EQ(*list->rows, expected);

    auto viewed = TaskHarness::Make<ContentWork::Children>(kJSON, c.doc, c.path);
    viewed.parts = c.parts;
    // The same request again, now asking for views. The reply then carries childRows and leaves
    // rows unset, where the first run filled rows.
    viewed.rowViews = true;
    const auto views = TaskHarness::Run(viewed);
    ASSERT_EQ(views->error, QString());
    EXPECT_FALSE(views->rows.has_value());
    ASSERT_TRUE(views->childRows);
    const auto childRows = views->ViewsAs<JSONChildRows>();
    // Asserted before the loop, which indexes both sides by the same i.
    ASSERT_EQ(childRows->Size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(childRows->Row(i), expected.at(i)) << expected.at(i).path.toStdString();
      // A quint32 as the last part occurs only under a repeated name, so its type tells what
      // StepsByPosition must answer.
      EXPECT_EQ(childRows->StepsByPosition(i), expected.at(i).parts.last().typeId() == QMetaType::UInt);
    }
  }
  // The repeated names step by their place in the source; the others by their name.
  const auto rows = TaskHarness::Children(kJSON, cases.at(3).doc, QStringLiteral("$"));
  // The document is taken by its position in cases, so a case inserted before "repeated names"
  // would change what is checked here.
  QStringList steps;
  for (const auto& row : rows) steps << row.label + QLatin1Char('=') + row.parts.last().toString();
  // In the source b is at 0, the names that decode to "a" are at 1, 3 and 4, "A" is at 2 and c at
  // 5. "A" is a different name from "a", so it is not repeated and steps by name.
  EXPECT_EQ(steps, (QStringList{"A=A", "a=1", "a=3", "a=4", "b=b", "c=c"}));
}

// Cancelled once the tree is there: the walk over the children stops and hands nothing over.
class CancelledAfterParse : public JSONSourceTask {
 public:
  // The base class parses to the end first, so the tree is valid and the request to stop can only
  // be noticed in the work that follows.
  JSONValue JSONRoot(const QByteArray& bytes) override {
    const JSONValue root = JSONSourceTask::JSONRoot(bytes);
    Cancel();
    return root;
  }
};

TEST(JSONChildRowsTest, CancelledWalksHandNothingOver) {
  // With 20000 items, a walk that ignored the request would hand over a long list, not an empty
  // one that might pass for a stop.
  QByteArray doc = "[";
  for (int i = 0; i < 20000; ++i) doc += (i ? ",1" : "1");
  doc += "]";
  for (bool views : {true, false}) {
    auto request = TaskHarness::Make<ContentWork::Children>(kJSON, doc, QStringLiteral("$"));
    request.rowViews = views;
    request.task = std::make_shared<CancelledAfterParse>();
    const auto result = TaskHarness::Run(request);
    // Being cancelled is not an error: the message stays empty, and neither form of the rows is
    // set.
    EXPECT_TRUE(result->cancelled) << views;
    EXPECT_EQ(result->error, QString()) << views;
    EXPECT_FALSE(result->childRows) << views;
    EXPECT_FALSE(result->rows.has_value()) << views;
  }
}

}  // namespace
