#include "TextTestSupport.h"
#include "core/RuntimeException.h"
#include "text/TextFileIO.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

std::shared_ptr<TextIORequest> Request(TextIOKind kind, TextIOCancelTokenRef token) {
  auto request = std::make_shared<TextIORequest>();
  request->Kind = kind;
  request->Generation = 7;
  request->Token = std::move(token);
  request->Raw = QByteArray("hello");
  return request;
}

bool HasStepKeys(const TextIOResult& r) {
  return r.Error || r.Raw || r.Text || r.NeedEncoding || r.Output || r.Saved || r.Conflict;
}

TEST(CancelToken, ClearUntilCancelledThenForGood) {
  auto token = TextFileIO::NewToken();
  EXPECT_FALSE(TextFileIO::Cancelled(token));
  TextFileIO::Cancel(token);
  TextFileIO::Cancel(token);
  EXPECT_TRUE(TextFileIO::Cancelled(token));
  EXPECT_FALSE(TextFileIO::Cancelled(TextFileIO::NewToken()));  // a new step, a new token
  TextFileIO::Cancel(nullptr);
  EXPECT_TRUE(TextFileIO::Cancelled(nullptr));
}

TEST(CancelToken, SeenAcrossThreads) {
  auto token = TextFileIO::NewToken();
  std::thread canceller([token] { TextFileIO::Cancel(token); });
  canceller.join();
  EXPECT_TRUE(TextFileIO::Cancelled(token));
}

TEST(WorkFrame, RunsNoStepForACancelledOrMissingToken) {
  auto cancelled = TextFileIO::NewToken();
  TextFileIO::Cancel(cancelled);
  for (const TextIOCancelTokenRef& token : {cancelled, TextIOCancelTokenRef()}) {
    auto request = Request(TextIOKind::DECODE, token);
    const TextIOResult result = TextFileIO::Work(request);
    EXPECT_EQ(result.Kind, TextIOKind::DECODE);
    EXPECT_EQ(result.Generation, 7);
    EXPECT_EQ(result.Request, request);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_FALSE(HasStepKeys(result));
  }
}

TEST(WorkFrame, EachKindRunsItsStepAndNoOtherValueRunsOne) {
  const TextIOResult decoded = TextFileIO::Work(Request(TextIOKind::DECODE, TextFileIO::NewToken()));
  EXPECT_EQ(decoded.Text, QStringLiteral("hello"));
  EXPECT_FALSE(decoded.Cancelled);

  const auto shred = static_cast<TextIOKind>(99);
  const TextIOResult unknown = TextFileIO::Work(Request(shred, TextFileIO::NewToken()));
  EXPECT_FALSE(HasStepKeys(unknown));
  EXPECT_FALSE(unknown.Cancelled);
  EXPECT_EQ(unknown.Kind, shred);
}

TEST(WorkFrame, RaisedFailuresBecomeError) {
  auto request = Request(TextIOKind::DECODE, TextFileIO::NewToken());
  request->Raw.reset();
  const TextIOResult missingRaw = TextFileIO::Work(request);
  ASSERT_TRUE(missingRaw.Error.has_value());
  EXPECT_FALSE(missingRaw.Error->isEmpty());

  // A failure without a message still leaves "Error", empty.
  TextFileIO::SetOutputStageFactory([]() -> std::unique_ptr<FileOutputStage> { throw RuntimeException(); });
  auto write = Request(TextIOKind::WRITE, TextFileIO::NewToken());
  write->Output = QByteArray("x");
  const TextIOResult silent = TextFileIO::Work(write);
  TextFileIO::SetOutputStageFactory(nullptr);
  ASSERT_TRUE(silent.Error.has_value());
  EXPECT_TRUE(silent.Error->isEmpty());
  EXPECT_FALSE(silent.Saved.has_value());
}

TEST(Requests, DecodeAndWriteAreBuiltFromTheStepBefore) {
  TextIORequest open;
  open.Kind = TextIOKind::OPEN;
  open.File = QStringLiteral("/tmp/a.txt");
  open.Serial = 4;
  open.Token = TextFileIO::NewToken();
  TextIOResult opened;
  opened.Raw = QByteArray("r");
  opened.Signature = QStringLiteral("S");
  opened.Identity = QStringLiteral("1:2");
  const TextIORequest decode = TextIORequest::MakeDecode(open, opened, 1280);
  EXPECT_EQ(decode.Kind, TextIOKind::DECODE);
  EXPECT_EQ(decode.File, open.File);
  EXPECT_EQ(decode.Serial, 4);
  EXPECT_EQ(decode.Raw, QByteArray("r"));
  EXPECT_EQ(decode.EncodingCode, 1280);
  EXPECT_FALSE(decode.Token);

  TextIORequest prepare;
  prepare.Kind = TextIOKind::PREPARE_SAVE;
  prepare.Generation = 9;
  prepare.Token = TextFileIO::NewToken();
  prepare.File = QStringLiteral("/tmp/b.txt");
  prepare.Text = QStringLiteral("t");
  TextIOResult prepared;
  prepared.Output = QByteArray("o");
  prepared.OutputSignature = QStringLiteral("OS");
  prepared.SignatureBefore = QStringLiteral("missing");
  prepared.IdentityBefore = QString();
  const TextIORequest write = TextIORequest::MakeWrite(prepare, prepared);
  EXPECT_EQ(write.Kind, TextIOKind::WRITE);
  EXPECT_FALSE(write.Token);
  EXPECT_EQ(write.Generation, 0);
  EXPECT_EQ(write.Text, QStringLiteral("t"));
  EXPECT_EQ(write.Output, QByteArray("o"));
  EXPECT_EQ(write.SignatureBefore, QStringLiteral("missing"));
  EXPECT_EQ(write.IdentityBefore, QString());
}

}  // namespace
