/*
 * Drives single steps through `TextFileIO::Work` and checks the frame around them, not the steps
 * in depth. A request holds a step, a generation number and a cancel token; the reply is a variant
 * whose held type depends on the step, even when the step never ran. Failures come back inside the
 * reply as `Error`, so a caller needs no try block. The last test covers how a step's request is
 * built from the previous request and its answer, the chain that leads from opening to decoding
 * and from preparing to writing.
 */
#include "TextTestSupport.h"
#include "common/TestEnvironment.h"
#include "core/RuntimeException.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

namespace {

// The 7 is the request's generation; the tests look for it in the reply, which shows that the
// frame hands it back unchanged.
TextIORequest Request(TextIO::Operation step, TextIOCancelTokenRef token) {
  return TextIORequest{std::move(step), 7, std::move(token)};
}

TextIO::Decode DecodeHello() {
  TextIO::Decode decode;
  decode.Raw = QByteArray("hello");
  return decode;
}

// Each step names the result type in its own place of the answer.
template <std::size_t... I>
constexpr bool EachStepNamesItsPlace(std::index_sequence<I...>) {
  // The fold joins one comparison per index with `&&`, so a single step whose `Result` differs
  // from the reply type at the same index makes the whole value false.
  return (std::is_same_v<typename std::variant_alternative_t<I, TextIO::Operation>::Result,
                         std::variant_alternative_t<I, TextIO::Reply>> &&
          ...);
}
// The sizes are compared on their own because the check below walks only the indices of
// `Operation`: a surplus type at the end of `Reply` would go unnoticed there.
static_assert(std::variant_size_v<TextIO::Operation> == std::variant_size_v<TextIO::Reply>);
static_assert(EachStepNamesItsPlace(std::make_index_sequence<std::variant_size_v<TextIO::Operation>>()));

TEST(CancelToken, ClearUntilCancelledThenForGood) {
  auto token = TextFileIO::NewToken();
  EXPECT_FALSE(TextFileIO::Cancelled(token));
  TextFileIO::Cancel(token);
  // Cancelling twice is allowed and changes nothing; there is no way back to the clear state.
  TextFileIO::Cancel(token);
  EXPECT_TRUE(TextFileIO::Cancelled(token));
  EXPECT_FALSE(TextFileIO::Cancelled(TextFileIO::NewToken()));  // a new step, a new token
  // A null token is accepted by both calls and counts as cancelled, so a step without a token does
  // not run by accident.
  TextFileIO::Cancel(nullptr);
  EXPECT_TRUE(TextFileIO::Cancelled(nullptr));
}

TEST(CancelToken, SeenAcrossThreads) {
  auto token = TextFileIO::NewToken();
  // The lambda holds its own copy of the reference, and both copies lead to the same token state.
  // The join comes before the check, so the result does not depend on timing.
  std::thread canceller([token] { TextFileIO::Cancel(token); });
  canceller.join();
  EXPECT_TRUE(TextFileIO::Cancelled(token));
}

TEST(WorkFrame, RunsNoStepForACancelledOrMissingToken) {
  auto cancelled = TextFileIO::NewToken();
  TextFileIO::Cancel(cancelled);
  for (const TextIOCancelTokenRef& token : {cancelled, TextIOCancelTokenRef()}) {
    // Decoding "hello" would fill `Text`, so a null `Text` below proves that the step was skipped.
    // Being cancelled is no failure: `Cancelled` is set and `Error` stays unset.
    const TextIO::Reply reply = TextFileIO::Work(Request(DecodeHello(), token));
    const auto* result = std::get_if<TextIO::DecodeResult>(&reply);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Generation, 7);
    EXPECT_TRUE(result->Cancelled);
    EXPECT_FALSE(result->Error);
    EXPECT_TRUE(result->Raw.isNull());
    EXPECT_TRUE(result->Text.isNull());
  }
}

// Every step runs its own engine step and answers with its own result type, with the frame set.
TEST(WorkFrame, EachStepRunsItsOwnStepAndAnswersInItsOwnType) {
  const QString folder = TestEnvironment::NewScratchFolder(QStringLiteral("frame"));
  const QString missing = folder + QStringLiteral("/missing.txt");
  TextIO::Open open;
  open.File = missing;
  TextIO::PrepareSave prepare;
  prepare.File = missing;
  prepare.Text = QStringLiteral("a\nb");
  prepare.LineEnding = QStringLiteral("\r\n");
  TextIO::Write write;
  write.File = QString();  // no destination: the stage's own refusal
  write.Output = QByteArray("x");

  // Each call gets a fresh token, so no step can be skipped because of an earlier one.
  const auto reply = [](TextIO::Operation step) { return TextFileIO::Work(Request(std::move(step), TextFileIO::NewToken())); };

  const TextIO::Reply opened = reply(open);
  ASSERT_TRUE(std::holds_alternative<TextIO::OpenResult>(opened));
  EXPECT_EQ(std::get<TextIO::OpenResult>(opened).Error, QStringLiteral("The file is unavailable."));
  EXPECT_EQ(std::get<TextIO::OpenResult>(opened).Generation, 7);

  const TextIO::Reply decoded = reply(DecodeHello());
  ASSERT_TRUE(std::holds_alternative<TextIO::DecodeResult>(decoded));
  EXPECT_EQ(std::get<TextIO::DecodeResult>(decoded).Text, QStringLiteral("hello"));
  EXPECT_FALSE(std::get<TextIO::DecodeResult>(decoded).Cancelled);

  const TextIO::Reply prepared = reply(prepare);
  ASSERT_TRUE(std::holds_alternative<TextIO::PrepareSaveResult>(prepared));
  // The three characters of "a\nb" become four bytes, since the line feed is written as the
  // requested CRLF.
  EXPECT_EQ(std::get<TextIO::PrepareSaveResult>(prepared).Output, QByteArray("a\r\nb"));
  EXPECT_FALSE(std::get<TextIO::PrepareSaveResult>(prepared).Before.File.Exists());

  const TextIO::Reply written = reply(write);
  ASSERT_TRUE(std::holds_alternative<TextIO::WriteResult>(written));
  EXPECT_FALSE(std::get<TextIO::WriteResult>(written).Saved);
  EXPECT_EQ(std::get<TextIO::WriteResult>(written).Error, QStringLiteral("The output location is unavailable."));
}

TEST(WorkFrame, RaisedFailuresBecomeError) {
  // A failure without a message still leaves "Error", empty.
  TextFileIO::SetOutputStageFactory([]() -> std::unique_ptr<NativeOutputStageLease> { throw RuntimeException(); });
  TextIO::Write write;
  write.Output = QByteArray("x");
  const TextIO::Reply reply = TextFileIO::Work(Request(write, TextFileIO::NewToken()));
  // The factory is shared by the whole process. It is cleared before the first check because a
  // failing `ASSERT_TRUE` leaves the test at once and would keep the throwing factory in place for
  // later tests.
  TextFileIO::SetOutputStageFactory(nullptr);
  const auto& silent = std::get<TextIO::WriteResult>(reply);
  // An empty message still means failure, so callers have to ask whether `Error` is set, not
  // whether its text is empty.
  ASSERT_TRUE(silent.Error.has_value());
  EXPECT_TRUE(silent.Error->isEmpty());
  EXPECT_FALSE(silent.Saved);
}

TEST(Requests, DecodeAndWriteAreBuiltFromTheStepBefore) {
  TextIO::Open open;
  open.File = QStringLiteral("/tmp/a.txt");
  open.Serial = 4;
  TextIO::OpenResult opened;
  opened.Raw = QByteArray("r");
  opened.Signature = QStringLiteral("S");
  opened.Identity = QStringLiteral("1:2");
  // Path and serial come from the request, the bytes with their signature and identity from the
  // answer, and the encoding from the last argument.
  const TextIO::Decode decode = TextIO::MakeDecode(open, opened, 1280);
  EXPECT_EQ(decode.File, open.File);
  EXPECT_EQ(decode.Serial, 4);
  EXPECT_EQ(decode.Raw, QByteArray("r"));
  EXPECT_EQ(decode.Signature, QStringLiteral("S"));
  EXPECT_EQ(decode.Identity, QStringLiteral("1:2"));
  EXPECT_EQ(decode.EncodingCode, 1280);

  // A DECODE that asks again is followed by one built the same way.
  TextIO::DecodeResult again;
  again.Raw = QByteArray("r2");
  // The new encoding code 0 replaces the earlier 1280; it is not taken as "keep the old one".
  const TextIO::Decode second = TextIO::MakeDecode(decode, again, 0);
  EXPECT_EQ(second.File, open.File);
  EXPECT_EQ(second.Serial, 4);
  EXPECT_EQ(second.Raw, QByteArray("r2"));
  EXPECT_EQ(second.EncodingCode, 0);

  TextIO::PrepareSave prepare;
  prepare.File = QStringLiteral("/tmp/b.txt");
  prepare.CurrentFile = QStringLiteral("/tmp/c.txt");
  prepare.Text = QStringLiteral("t");
  prepare.Serial = 3;
  prepare.LineEnding = QStringLiteral("\r");
  prepare.EncodingCode = TextEncodingRegistry::kCodeUTF16LE;
  prepare.BOM = true;
  prepare.LoadedSignature = QStringLiteral("L");
  prepare.Chosen = true;
  TextIO::PrepareSaveResult prepared;
  prepared.Output = QByteArray("o");
  prepared.OutputSignature = QStringLiteral("OS");
  prepared.Before = FileBytesIO::Measured{Files::FileSnapshot().WithHex(QStringLiteral("H")), true};
  // What the user asked for is copied from the preparation's request; the output bytes, their
  // signature and the measure of the target come from its result. The text fields hold different
  // values, so a mix-up between two of them fails a check.
  const TextIO::Write write = TextIO::MakeWrite(prepare, prepared);
  EXPECT_EQ(write.File, prepare.File);
  EXPECT_EQ(write.CurrentFile, prepare.CurrentFile);
  EXPECT_EQ(write.Text, QStringLiteral("t"));
  EXPECT_EQ(write.Serial, 3);
  EXPECT_EQ(write.LineEnding, QStringLiteral("\r"));
  EXPECT_EQ(write.EncodingCode, TextEncodingRegistry::kCodeUTF16LE);
  EXPECT_TRUE(write.BOM);
  EXPECT_EQ(write.LoadedSignature, QStringLiteral("L"));
  EXPECT_TRUE(write.Chosen);
  EXPECT_EQ(write.Output, QByteArray("o"));
  EXPECT_EQ(write.OutputSignature, QStringLiteral("OS"));
  EXPECT_EQ(write.Before.File.Hex(), QStringLiteral("H"));
  EXPECT_TRUE(write.Before.Settled);
}

}  // namespace
