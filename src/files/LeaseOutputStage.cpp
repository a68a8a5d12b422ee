/*
 * Forwards the steps of a staged save to one lease, so the staging file made first is the one
 * later captured, published and cleaned up.
 */
#include "files/LeaseOutputStage.h"

#include "files/CoreEngine.h"
#include "files/NativeOutputStageLease.h"

LeaseOutputStage::LeaseOutputStage() : mLease(std::make_unique<NativeOutputStageLease>()) {}

LeaseOutputStage::LeaseOutputStage(std::unique_ptr<NativeOutputStageLease> lease)
    : mLease(std::move(lease)) {}

// Defined where the lease is a complete type, which unique_ptr needs to delete it.
LeaseOutputStage::~LeaseOutputStage() = default;

QString LeaseOutputStage::NewStagingFile(const QString& destination) {
  return CoreEngine::NewStagingFile(destination, mLease.get());
}

bool LeaseOutputStage::CaptureWrittenOutput() { return mLease->CaptureWrittenOutput(); }

bool LeaseOutputStage::Publish(const QString& destination, bool replace, QString& message) {
  return mLease->Publish(destination, replace, message);
}

void LeaseOutputStage::StagingFlushed() { mLease->SetStagingFlushed(); }

void LeaseOutputStage::Cleanup() { mLease->Cleanup(); }
