/*
 * Checks how an edited text becomes the bytes to save: which encoding and byte order mark it gets,
 * which line ends, and when it is refused. Each test builds a request from the draft and the bytes
 * of its source, runs it through a task's writer and looks at the result. Refusals come by two
 * ways, a thrown exception, whose message Failure returns, or an error text in the result, so the
 * tests check the one that applies.
 */
#include "tree/edit/EditTestSupport.h"

#include "common/CaseName.h"
#include "tree/edit/SourceTranscoding.h"

#include <gtest/gtest.h>

using EditTestSupport::Failure;

namespace {

// A failed conversion marks the test as failed but does not stop it. The expected mark is put in
// front by the caller, so the converted bytes must come without one.
QByteArray Encode(const QString& text, const char* encoding) {
  QByteArray out;
  EXPECT_TRUE(SourceTranscoding::Convert(text.toUtf8(), QStringLiteral("UTF-8"), QString::fromLatin1(encoding), out));
  return out;
}

ContentWork::ExportPrepare Draft(ContentWork::SourceKind kind, const QString& draft, const QByteArray& bytes,
                                 const QString& lineEnding = QStringLiteral("\n")) {
  ContentWork::ExportPrepare r;
  r.draft = ContentWork::Draft{draft, lineEnding};
  r.bytes = bytes;
  return r;
}

// Dereferences r.draft, so the request must hold one, as those built by Draft do.
void PrepareDraft(SourceEditing& task, const ContentWork::ExportPrepare& r, ContentWork::ParsedSource& result) {
  task.Writer().PrepareDraft(r, *r.draft, result);
}

struct DraftCase {
  const char* label;
  const char* declaration;  // prefix of the draft
  QByteArray sourceBytes;
  // Kept apart from the encoding because the same encoding is expected with a mark in one case and
  // without it in another.
  QByteArray mark;          // expected output mark
  const char* encoding;     // expected body encoding
};

void PrintTo(const DraftCase& c, std::ostream* os) { *os << c.label; }

class XMLDraftEncoding : public ::testing::TestWithParam<DraftCase> {};

TEST_P(XMLDraftEncoding, DeclarationChoosesEncodingAndMark) {
  const DraftCase& c = GetParam();
  const QString draft = QString::fromUtf8(c.declaration) + QStringLiteral("<r>caf\u00e9</r>");
  XMLSourceEditTask task;
  ContentWork::ParsedSource result;
  PrepareDraft(task, Draft(ContentWork::SourceKind::XML, draft, c.sourceBytes), result);
  // These two stop the test on a refusal, before the empty bytes would be dereferenced below.
  ASSERT_EQ(result.error, QString());
  ASSERT_TRUE(result.bytes);
  EXPECT_EQ(*result.bytes, c.mark + Encode(draft, c.encoding));
}

// The lengths are given because some of these hold a zero byte: without its length, "<\x00" would
// end after one byte and no longer look like UTF-16.
const QByteArray kUtf16BE = QByteArray("\xFE\xFF\x00<", 4);
const QByteArray kUtf16LENoMark = QByteArray("<\x00", 2);
const QByteArray kUtf8Mark = QByteArray("\xEF\xBB\xBF<", 4);
const QByteArray kUtf16LEMark = QByteArray("\xFF\xFE<\x00", 4);

// A declared UTF-16 takes its byte order from the source: big-endian stays so, while a UTF-8
// source gives little-endian with the mark FF FE. A declared UTF-8 has a mark only if the source
// had the UTF-8 one. Without a declared encoding, a marked UTF-16 source keeps its encoding, and
// an unmarked one is saved as UTF-8. An encoding named in a later processing instruction does not
// count.
INSTANTIATE_TEST_SUITE_P(
    Declarations, XMLDraftEncoding,
    ::testing::Values(
        DraftCase{"utf-16 from big-endian", "<?xml version='1.0' encoding='utf-16'?>", kUtf16BE, QByteArray("\xFE\xFF", 2),
                  "UTF-16BE"},
        DraftCase{"utf-16 from UTF-8", "<?xml version='1.0' encoding=\"UTF-16\"?>", "<r/>", QByteArray("\xFF\xFE", 2),
                  "UTF-16LE"},
        DraftCase{"utf-8 keeps its mark", "<?xml version='1.0' encoding='UTF-8'?>", kUtf8Mark, QByteArray("\xEF\xBB\xBF"),
                  "UTF-8"},
        DraftCase{"utf-8 from marked UTF-16", "<?xml version='1.0' encoding='UTF-8'?>", kUtf16LEMark, QByteArray(),
                  "UTF-8"},
        DraftCase{"none, marked UTF-16", "", kUtf16LEMark, QByteArray("\xFF\xFE", 2), "UTF-16LE"},
        DraftCase{"none, unmarked UTF-16", "", kUtf16LENoMark, QByteArray(), "UTF-8"},
        DraftCase{"lower-case name, blanks, single quotes", "<?xml version='1.0' encoding = 'iso-8859-1'?>", "<r/>",
                  QByteArray(), "ISO-8859-1"},
        DraftCase{"after a question mark", "<?xml version='1.0'?><?pi encoding='UTF-16'?>", "<r/>", QByteArray(),
                  "UTF-8"}),
    CaseName::By(&DraftCase::label));

TEST(XMLDraft, Refusals) {
  XMLSourceEditTask task;
  ContentWork::ParsedSource result;
  EXPECT_EQ(Failure([&] {
              PrepareDraft(task, Draft(ContentWork::SourceKind::XML, QStringLiteral("<?xml version='1.0' encoding='X-NONE'?><r/>"),
                                      "<r/>"),
                                result);
            }),
            QStringLiteral("The XML declaration specifies an unsupported encoding."));
  const QString body = QStringLiteral("<r>\u20ac</r>");
  EXPECT_EQ(Failure([&] {
              PrepareDraft(task, Draft(ContentWork::SourceKind::XML, QStringLiteral("<?xml version='1.0' encoding='ISO-8859-1'?>") + body,
                                      "<r/>"),
                                result);
            }),
            QStringLiteral("Some characters cannot be saved in the declared encoding. Change the XML declaration to UTF-8."));
  ContentWork::ParsedSource utf8;
  PrepareDraft(task,
      Draft(ContentWork::SourceKind::XML, QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>") + body, "<r/>"), utf8);
  EXPECT_TRUE(utf8.bytes);
}

TEST(XMLDraft, DeclarationInsideCDATADoesNotChooseTheEncoding) {
  XMLSourceEditTask task;
  ContentWork::ParsedSource result;
  const QString draft = QStringLiteral("<r><![CDATA[\n<?xml version='1.0' encoding='UTF-16'?>]]>\u00e9</r>");
  PrepareDraft(task, Draft(ContentWork::SourceKind::XML, draft, "<r/>"), result);
  ASSERT_EQ(result.error, QString());
  EXPECT_EQ(*result.bytes, draft.toUtf8());
}

TEST(Drafts, LineEndsBecomeTheRequestedOne) {
  XMLSourceEditTask task;
  ContentWork::ParsedSource result;
  // Each of \n, \r and \r\n counts as one line end. The pair \r\n must not become two, and the
  // blank line from \n\n must stay.
  PrepareDraft(task, Draft(ContentWork::SourceKind::XML, QStringLiteral("<r>\na\rb\r\nc\n\n</r>"), "<r/>", QStringLiteral("\r\n")),
                    result);
  EXPECT_EQ(*result.bytes, QByteArray("<r>\r\na\r\nb\r\nc\r\n\r\n</r>"));
}

TEST(Drafts, JSONIsUTF8WithTheSourceMark) {
  JSONSourceEditTask task;
  ContentWork::ParsedSource marked;
  PrepareDraft(task, Draft(ContentWork::SourceKind::JSON, QStringLiteral("{\"a\": \"\u00e9\"}"), "\xEF\xBB\xBF{}"), marked);
  EXPECT_EQ(*marked.bytes, QByteArray("\xEF\xBB\xBF{\"a\": \"\xC3\xA9\"}"));
  ContentWork::ParsedSource plain;
  // A declaration-like text in a JSON string chooses nothing.
  PrepareDraft(task, Draft(ContentWork::SourceKind::JSON, QStringLiteral("[\"<?xml encoding='UTF-16'?>\"]"), "[]"), plain);
  EXPECT_EQ(*plain.bytes, QByteArray("[\"<?xml encoding='UTF-16'?>\"]"));
  // Empty and blank drafts are refused by an exception with advice. The broken draft further down
  // returns normally, with the parser's complaint in result.error and no bytes.
  for (const char* empty : {"", " \n\t"}) {
    ContentWork::ParsedSource result;
    EXPECT_EQ(Failure([&] { PrepareDraft(task, Draft(ContentWork::SourceKind::JSON, QString::fromUtf8(empty), "[]"), result); }),
              QStringLiteral("Enter a JSON value, such as {} or []."));
  }
  ContentWork::ParsedSource broken;
  PrepareDraft(task, Draft(ContentWork::SourceKind::JSON, QStringLiteral("[1,"), "[]"), broken);
  EXPECT_FALSE(broken.error.isEmpty());
  EXPECT_FALSE(broken.bytes);
}

TEST(Drafts, CancelledBeforeTheParseLeavesNoBytes) {
  JSONSourceEditTask task;
  // Cancelled before the call, so even a valid draft yields no bytes. No exception may escape
  // either, as nothing here catches one.
  task.Cancel();
  ContentWork::ParsedSource result;
  PrepareDraft(task, Draft(ContentWork::SourceKind::JSON, QStringLiteral("[]"), "[]"), result);
  EXPECT_FALSE(result.bytes);
}

}  // namespace
