/*
 * Checks the body of the content worker, mostly by calling it directly on the test's own thread,
 * and at the end through a real ViewerContentThread. Display builds a request, RunBody gives it a
 * task if it has none and unpacks the reply, and the tests compare the text, the error and the
 * cancelled flag. Formatted writes a document in full from its tree and serves as the yardstick
 * for the shortened previews, with ArrayFormattedTo supplying documents of an exact length.
 */
#include "tree/SourceViewerWork.h"

#include <gtest/gtest.h>

#include "core/RuntimeException.h"
#include "json/edit/JSONSourceEditTask.h"
#include "xml/edit/XMLSourceEditTask.h"

#include <QThread>

#include <type_traits>

namespace {

// The body's answer, which is always of the type the request's operation names.
template <typename Result = ContentWork::DisplayResult>
std::shared_ptr<Result> RunBody(ContentWorkerRequest request) {
  // The request is a copy, so a default task never reaches the caller's request and each such call
  // starts with a fresh one. A task that is already set, such as a cancelled one, is used as it
  // is.
  if (!request.task) request.task = std::make_shared<JSONSourceEditTask>();
  ContentWork::Reply reply = ViewerContentWorker::RunContentWorker(request);
  EXPECT_TRUE(request.task->HasStarted());
  // Holds only while the operation and reply variants list their kinds in the same order;
  // reordering one of them alone breaks this.
  EXPECT_EQ(reply.index(), request.operation.index());
  Result* result = std::get_if<Result>(&reply);
  // Null when the reply holds another type, so callers assert the pointer before they use it.
  return result ? std::make_shared<Result>(std::move(*result)) : nullptr;
}

// Mode 1 asks for the formatted document and mode 2 for the source text.
ContentWorkerRequest Display(int mode, const QByteArray& bytes, const QString& encoding = QStringLiteral("UTF-8")) {
  ContentWorkerRequest request;
  request.operation = ContentWork::Display{bytes, mode, encoding};
  return request;
}

TEST(ContentWorkerBody, DisplayModes) {
  // Members keep their source order, with b before a, unlike the sorted rows of the tree.
  auto formatted = RunBody(Display(1, "{\"b\":[1,2],\"a\":null}"));
  ASSERT_TRUE(formatted && formatted->text);
  EXPECT_EQ(formatted->error, QString());
  EXPECT_EQ(*formatted->text, QStringLiteral("{\n  \"b\": [\n    1,\n    2\n  ],\n  \"a\": null\n}"));

  // Source mode shows the text as loaded, byte-order mark removed.
  auto source = RunBody(Display(2, "\xEF\xBB\xBF{ \"a\" :1 }"));
  ASSERT_TRUE(source && source->text);
  EXPECT_EQ(*source->text, QStringLiteral("{ \"a\" :1 }"));

  // The byte FF cannot occur in UTF-8. The reply then has an error and no text, instead of a text
  // with replacement characters.
  auto invalid = RunBody(Display(2, "{\"a\":\"\xFF\"}"));
  ASSERT_TRUE(invalid);
  EXPECT_EQ(invalid->error, QStringLiteral("This source cannot be decoded using its declared character encoding."));
  EXPECT_FALSE(invalid->text.has_value());

  auto unparsable = RunBody(Display(1, "{"));
  ASSERT_TRUE(unparsable);
  EXPECT_FALSE(unparsable->error.isEmpty());
}

// The formatted document, exactly, as the pane shows it (its export writes the same text).
struct FormattedCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  QByteArray source;
  QByteArray formatted;
};

class FormattedDocument : public ::testing::TestWithParam<FormattedCase> {};

TEST_P(FormattedDocument, IsTheWholeDocumentIndentedByTwoSpaces) {
  const FormattedCase& c = GetParam();
  auto result = RunBody(Display(1, c.source));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error, QString());
  ASSERT_TRUE(result->text);
  EXPECT_EQ(*result->text, QString::fromUtf8(c.formatted));
  // The tree's own output is compared as well, so the bytes it generates and the text shown in the
  // pane cannot drift apart.
  JSONSourceTask task;
  const JSONValue root = task.JSONRoot(c.source);
  EXPECT_EQ(root.tree->Generate(root.index), c.formatted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormattedDocument,
    ::testing::Values(
        FormattedCase{"Nested", "{\"b\":[1,2],\"a\":{\"c\":null}}",
                      "{\n  \"b\": [\n    1,\n    2\n  ],\n  \"a\": {\n    \"c\": null\n  }\n}"},
        FormattedCase{"EmptyContainersAndSpacing", "{ \"k\" :\r\n [ ] , \"o\":{ }\t}", "{\n  \"k\": [],\n  \"o\": {}\n}"},
        FormattedCase{"NumbersKeepTheirLexemes", "[1e400,-0,123456789012345678901234567890,1.50E+3]",
                      "[\n  1e400,\n  -0,\n  123456789012345678901234567890,\n  1.50E+3\n]"},
        FormattedCase{"StringsWrittenOneWay", "[\"\\u0041\\/\\t\\u00e9\\u001F\\ud83d\\ude00\", \"\\\"q\\\\\"]",
                      "[\n  \"A/\\t\xC3\xA9\\u001f\xF0\x9F\x98\x80\",\n  \"\\\"q\\\\\"\n]"},
        FormattedCase{"DuplicateAndEscapedKeysKeptInOrder", "{\"a\":1,\"a\\u0022\":true,\"a\":2}",
                      "{\n  \"a\": 1,\n  \"a\\\"\": true,\n  \"a\": 2\n}"},
        FormattedCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[false]", "[\n  false\n]"},
        FormattedCase{"ScalarRoots", " \"x\" ", "\"x\""}, FormattedCase{"NullRoot", "null", "null"},
        FormattedCase{"DeepNesting", "[[[[{\"z\":[]}]]]]",
                      "[\n  [\n    [\n      [\n        {\n          \"z\": []\n        }\n      ]\n    ]\n  ]\n]"}),
    [](const ::testing::TestParamInfo<FormattedCase>& info) { return std::string(info.param.name); });

// Returns a QString so that its size counts characters as the preview bound does, not bytes.
QString Formatted(const QByteArray& json) {
  JSONSourceTask task;
  const JSONValue root = task.JSONRoot(json);
  return QString::fromUtf8(root.tree->Generate(root.index));
}

// An array of strings whose formatted text is exactly length characters: "[", one line per
// item, "]". Every item but the last is the same; the last takes up the difference.
QByteArray ArrayFormattedTo(qsizetype length, int items, const char* fill = "x") {
  // Every item but the last has 40 fills, and the last has as many as the caller asks for.
  const auto build = [&](qsizetype last) {
    QByteArray json = "[";
    for (int i = 0; i < items; ++i) {
      if (i) json += ',';
      json += '"' + QByteArray(fill).repeated(i + 1 < items ? 40 : last) + '"';
    }
    return json + ']';
  };
  // The length with an empty last item; each further fill adds its own characters. For 1000 items
  // this is 45962: 2 for the opening line, 999 lines of 46, 5 for the last item and 1 for the
  // bracket. A smaller length cannot be reached.
  const qsizetype base = Formatted(build(0)).size();
  // Divides by the characters in a fill, not its bytes: "\xC3\xA9" is two bytes but one character.
  return build((length - base) / QString::fromUtf8(fill).size());
}

TEST(ContentWorkerBody, ALongDocumentShowsItsFirstLinesWithANoteAndKeepsTheWhole) {
  const qsizetype limit = StructuredSourceTask::kPreviewLimit;
  const int items = 1000;  // lines: "[", the items, "]"

  // Exactly at the bound: all of it, no note.
  QByteArray json = ArrayFormattedTo(limit, items);
  auto whole = RunBody(Display(1, json));
  ASSERT_TRUE(whole->text);
  // The bound is inclusive.
  EXPECT_EQ(whole->text->size(), limit);
  EXPECT_EQ(*whole->text, Formatted(json));

  // Longer: cut at the last line end within the bound, with the note.
  const auto note = [](int shown) {
    return QStringLiteral("\n\nPreview shortened to the first %1 of 1002 lines. Use Export to save the full formatted document.")
        .arg(shown);
  };
  json = ArrayFormattedTo(limit + 1, items);
  auto over = RunBody(Display(1, json));
  ASSERT_TRUE(over->text);
  QString full = Formatted(json);
  ASSERT_EQ(full.size(), limit + 1);
  // The text is one character over, and that character is the closing bracket. The line end before
  // it is still within the bound, so 1001 of 1002 lines are shown.
  EXPECT_EQ(*over->text, full.left(full.lastIndexOf(u'\n')) + note(1001));  // all but the closing "]"

  json = ArrayFormattedTo(limit + 50, items);
  auto cut = RunBody(Display(1, json));
  ASSERT_TRUE(cut->text);
  full = Formatted(json);
  ASSERT_EQ(full.size(), limit + 50);
  // The last quote closes the last item, so the line end found before it is the one ahead of that
  // item. The item's own line ends beyond the bound, which leaves the opening bracket and 999
  // items: 1000 lines.
  const QString shown = full.left(full.lastIndexOf(u'\n', full.lastIndexOf(u'"')));  // before the last item
  EXPECT_TRUE(shown.endsWith(QStringLiteral("\",")));
  EXPECT_EQ(*cut->text, shown + note(1000));

  // A document many times the bound: its lines are counted from the tree, nested and empty
  // containers too.
  json = "{\"e\":[],\"o\":{}," + ArrayFormattedTo(limit * 20, items).replace("[\"", "\"a\":[{\"k\":[\"") + "}]}";
  // The replacement turns the array's opening into "a":[{"k":[ and the added brackets close it
  // again, so the items sit deeper and the empty containers come before them.
  full = Formatted(json);
  auto large = RunBody(Display(1, json));
  ASSERT_TRUE(large->text);
  EXPECT_TRUE(large->text->endsWith(QStringLiteral(" of %1 lines. Use Export to save the full formatted document.")
                                        .arg(full.count(u'\n') + 1)));
  // Whatever is shown ahead of the note must be an unchanged beginning of the full text.
  EXPECT_TRUE(full.startsWith(large->text->left(large->text->indexOf(QStringLiteral("\n\nPreview shortened")))));

  // The bound counts characters, not bytes: two-byte characters up to it are all shown.
  json = ArrayFormattedTo(limit, items, "\xC3\xA9");
  auto wide = RunBody(Display(1, json));
  ASSERT_TRUE(wide->text);
  // Makes sure the case tells the two apart: the document has more bytes than the bound although
  // its characters just fit.
  EXPECT_GT(json.size(), limit);
  EXPECT_EQ(*wide->text, Formatted(json));

  // The source view of one long line is cut inside it, never inside a surrogate pair.
  QByteArray line = "[\"" + QByteArray(limit - 3, 'y') + "\xF0\x9F\x98\x80" + QByteArray(100, 'y') + "\"]";
  auto source = RunBody(Display(2, line));
  ASSERT_TRUE(source->text);
  // The bracket, the quote and limit - 3 letters make limit - 1 characters, so the pair straddles
  // the bound. The cut steps back in front of it instead of keeping half.
  EXPECT_EQ(*source->text, QString::fromUtf8(line).left(limit - 1) +
                               QStringLiteral("\n\nPreview shortened to the first 1 of 1 lines. Use Export to save the full source."));
  // In another encoding the same cut applies to the decoded text.
  auto latin = RunBody(Display(2, "[\"" + QByteArray(limit, '\xE9') + "\"]", QStringLiteral("ISO-8859-1")));
  ASSERT_TRUE(latin->text);
  // In this encoding each E9 byte is one character, so two characters of opening and limit - 2
  // letters fill the bound exactly, with no pair to step back from.
  EXPECT_EQ(latin->text->left(limit), QStringLiteral("[\"") + QString(limit - 2, QChar(0xE9)));
  EXPECT_TRUE(latin->text->endsWith(QStringLiteral("the first 1 of 1 lines. Use Export to save the full source.")));
}

TEST(ContentWorkerBody, TheFormatterAsksToStopEvery256KiB) {
  // Several times the 256 KiB the formatter writes between looks at the flag.
  QByteArray json = "[";
  for (int i = 0; i < 80000; ++i) json += (i ? ",{\"n\":" : "{\"n\":") + QByteArray::number(i) + '}';
  json += ']';
  JSONSourceEditTask task;
  const JSONValue root = task.JSONRoot(json);
  const QByteArray whole = root.tree->Generate(root.index);
  ASSERT_GT(whole.size(), 4 * 256 * 1024);

  // Asked every 256 KiB of text: a yes ends it there, a no changes nothing.
  int asked = 0;
  // The first answer is already yes, so a second question would mean that the formatter went on
  // after being told to stop.
  const QByteArray stopped = root.tree->Generate(root.index, -1, [&] { return ++asked > 0; });
  EXPECT_EQ(asked, 1);
  EXPECT_GE(stopped.size(), 256 * 1024);
  // The flag is looked at between small pieces of output, so the text may run slightly past the
  // mark.
  EXPECT_LT(stopped.size(), 256 * 1024 + 64);
  EXPECT_TRUE(whole.startsWith(stopped));
  asked = 0;
  // The comparison is never true, but it still counts the questions.
  EXPECT_EQ(root.tree->Generate(root.index, -1, [&] { return ++asked < 0; }), whole);
  // Each look comes at or slightly after its mark, so the small delays can add up to one question
  // fewer than the whole multiples of 256 KiB in the text.
  EXPECT_GE(asked, whole.size() / (256 * 1024) - 1);
  EXPECT_LE(asked, whole.size() / (256 * 1024));
}

TEST(ContentWorkerBody, CancelledTaskRunsNothingAndADisplayWithoutItsStepAnswersEmpty) {
  ContentWorkerRequest request = Display(1, "[1]");
  request.task = std::make_shared<JSONSourceEditTask>();
  // Cancelled before the run. RunBody still expects the task to count as started, so the body
  // begins it and then does no work.
  request.task->Cancel();
  auto cancelled = RunBody(request);
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->cancelled);
  EXPECT_EQ(cancelled->error, QString());
  EXPECT_FALSE(cancelled->text.has_value());

  // The shared body on a kind without a DISPLAY step.
  ContentWorkerRequest plain = Display(1, "[1]");
  plain.task = std::make_shared<XMLSourceEditTask>();
  ContentWork::Reply reply = ViewerContentWorker::RunContentWorker(plain);
  const auto* none = std::get_if<ContentWork::DisplayResult>(&reply);
  ASSERT_TRUE(none);
  // An operation the task has no step for yields a blank result, marked neither as cancelled nor
  // as an error.
  EXPECT_FALSE(none->cancelled);
  EXPECT_EQ(none->error, QString());
  EXPECT_FALSE(none->text.has_value());
}

TEST(ContentWorkerBody, TreeEditsRunOnTheWritingSide) {
  ContentWork::TreeEdit op;
  op.treeBytes = "{ \"a\" : 1 }";
  op.action = ContentWork::TreeEditAction::Edit;
  op.path = QStringLiteral("$[\"a\"]");
  // The same member as in path, given as a step by name.
  op.parts = QVariantList{QStringLiteral("a")};
  op.name = QStringLiteral("a");
  op.replaceValue = true;
  op.nodeType = QStringLiteral("Number");
  op.value = QStringLiteral("2");
  ContentWorkerRequest edit;
  edit.operation = op;
  auto edited = RunBody<ContentWork::TreeEditResult>(edit);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->error, QString());
  // Only the value's own characters are replaced; the spacing of the source survives the edit.
  EXPECT_EQ(edited->bytes.value_or(QByteArray()), QByteArray("{ \"a\" : 2 }"));

  op.value = QStringLiteral("two");
  // The request holds its own copy of the operation, so a change to op has to be assigned again.
  edit.operation = op;
  EXPECT_EQ(RunBody<ContentWork::TreeEditResult>(edit)->error, QStringLiteral("Enter a JSON number, such as 12 or -0.5."));

  // A task without the writing side cannot be handed an edit at all.
  static_assert(!std::is_assignable_v<decltype(edit.task)&, std::shared_ptr<JSONSourceTask>>);
  // Shows that the assertion above fails to assign because of the task's type, and not because
  // nothing can be assigned.
  static_assert(std::is_assignable_v<decltype(edit.task)&, std::shared_ptr<JSONSourceEditTask>>);
}

TEST(ContentThread, RunsDetachedAndReportsItsEnd) {
  auto request = std::make_shared<ContentWorkerRequest>(Display(1, "[true]"));
  request->task = std::make_shared<JSONSourceEditTask>();
  ViewerContentThread thread(request);
  EXPECT_FALSE(thread.IsRunning());
  thread.Start();
  // Waits about two seconds at the least before giving up, so a thread that hangs fails the test
  // instead of blocking it.
  for (int i = 0; i < 2000 && thread.IsRunning(); ++i) QThread::msleep(1);
  ASSERT_FALSE(thread.IsRunning());
  std::optional<ContentWork::Reply> reply = thread.Take();
  ASSERT_TRUE(reply);
  const auto* shown = std::get_if<ContentWork::DisplayResult>(&*reply);
  ASSERT_TRUE(shown && shown->text);
  EXPECT_EQ(*shown->text, QStringLiteral("[\n  true\n]"));
  EXPECT_FALSE(thread.Take()) << "taken once";

  // Set before Start(), since it applies to the next start of whichever thread comes first, not to
  // one object.
  ViewerContentThread::FailNextStartForTesting(QStringLiteral("No threads left."));
  ViewerContentThread refused(request);
  try {
    refused.Start();
    FAIL() << "start should fail";
  } catch (const RuntimeException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("No threads left."));
  }
  // A start that throws must leave the object idle, or a caller waiting for its end would wait
  // forever.
  EXPECT_FALSE(refused.IsRunning());
}

}  // namespace
