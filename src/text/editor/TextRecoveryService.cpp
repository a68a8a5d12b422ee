/*
 * Holds the one installed service behind a shared pointer and supplies the base class's do-nothing
 * answers. Current dereferences that pointer unchecked, so Install must never leave it null.
 */
#include "text/editor/TextRecoveryService.h"

namespace {

std::shared_ptr<TextRecoveryService>& Installed() {
  static std::shared_ptr<TextRecoveryService> service = std::make_shared<TextRecoveryService>();
  return service;
}

}  // namespace

TextRecoveryService::~TextRecoveryService() = default;

bool TextRecoveryService::IsStoreReady() const { return false; }
void TextRecoveryService::RevisionChanged(TextRecoveryEditor&) {}
void TextRecoveryService::CaptureEditor(TextRecoveryEditor&) {}
// False lets the window close at once, with no RecoveryCloseFinished to wait for.
bool TextRecoveryService::PrepareDocumentClose(TextRecoveryEditor&, bool) { return false; }
void TextRecoveryService::DocumentClosed(TextRecoveryEditor&) {}
TextSaveHoldRef TextRecoveryService::HoldForSave(TextRecoveryEditor&) { return nullptr; }
void TextRecoveryService::DocumentSaved(TextRecoveryEditor&) {}
void TextRecoveryService::ShowRecovery() {}
void TextRecoveryService::SettingChanged() {}

TextRecoveryService& TextRecoveryService::Current() { return *Installed(); }

void TextRecoveryService::Install(std::shared_ptr<TextRecoveryService> service) {
  // Drops this holder's share of the old service, so a reference from Current must not be kept
  // across the call.
  Installed() = service ? std::move(service) : std::make_shared<TextRecoveryService>();
}
