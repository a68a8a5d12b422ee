#pragma once

#include <QByteArray>
#include <QVariant>

#include <functional>

// PNG coding of pictures for code that links no Gui. The graphics layer installs the coder;
// without it pictures cannot be written and PNG data reads as no picture.
namespace PictureCodec {

using Encoder = std::function<QByteArray(const QVariant& picture)>;
using Decoder = std::function<QVariant(const QByteArray& bytes)>;

void Install(Encoder encoder, Decoder decoder);
bool IsPicture(const QVariant& value);
bool CanEncode();
// Empty when no coder is installed or the picture cannot be coded.
QByteArray ToPNG(const QVariant& picture);
// Nil when no coder is installed or the bytes are no picture.
QVariant FromBytes(const QByteArray& bytes);

}  // namespace PictureCodec
