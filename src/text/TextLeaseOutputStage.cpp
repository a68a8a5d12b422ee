/*
 * Forwards staging, capture, publishing and cleanup to one lease the stage owns; staging goes
 * through CoreEngine, which gets the lease as a borrowed pointer.
 */
#include "text/TextLeaseOutputStage.h"

#include "files/CoreEngine.h"
#include "files/NativeOutputStageLease.h"

TextLeaseOutputStage::TextLeaseOutputStage() : mLease(std::make_unique<NativeOutputStageLease>()) {}

TextLeaseOutputStage::TextLeaseOutputStage(std::unique_ptr<NativeOutputStageLease> lease)
    : mLease(std::move(lease)) {}

// Defined here because deleting the lease through unique_ptr needs its complete type, which this
// file includes.
TextLeaseOutputStage::~TextLeaseOutputStage() = default;

QString TextLeaseOutputStage::NewStagingFile(const QString& destination) {
  return CoreEngine::NewStagingFile(destination, mLease.get());
}

bool TextLeaseOutputStage::CaptureWrittenOutput() { return mLease->CaptureWrittenOutput(); }

bool TextLeaseOutputStage::Publish(const QString& destination, bool replace, QString& message) {
  return mLease->Publish(destination, replace, message);
}

void TextLeaseOutputStage::Cleanup() { mLease->Cleanup(); }
