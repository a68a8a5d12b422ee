/*
 * Holds the installed picture coder and passes encoding and decoding on to it. Both directions
 * test for a coder first, because calling an empty std::function throws.
 */
#include "core/PictureCodec.h"

namespace {

// A function-local static is built on first use, so Install also works during static
// initialisation.
PictureCodec::Encoder& CurrentEncoder() {
  static PictureCodec::Encoder encoder;
  return encoder;
}

PictureCodec::Decoder& CurrentDecoder() {
  static PictureCodec::Decoder decoder;
  return decoder;
}

}  // namespace

namespace PictureCodec {

// Replaces both directions together; empty functions uninstall the coder.
void Install(Encoder encoder, Decoder decoder) {
  CurrentEncoder() = std::move(encoder);
  CurrentDecoder() = std::move(decoder);
}

bool IsPicture(const QVariant& value) {
  const int id = value.metaType().id();
  return id == QMetaType::QImage || id == QMetaType::QPixmap;
}

bool CanEncode() { return bool(CurrentEncoder()); }

QByteArray ToPNG(const QVariant& picture) {
  return CurrentEncoder() ? CurrentEncoder()(picture) : QByteArray();
}

QVariant FromBytes(const QByteArray& bytes) {
  return CurrentDecoder() ? CurrentDecoder()(bytes) : QVariant();
}

}  // namespace PictureCodec
