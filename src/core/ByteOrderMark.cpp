#include "core/ByteOrderMark.h"

namespace ByteOrderMark {

namespace {

// Longest first, so that a mark that begins another is tried after it.
const Mark kMarks[] = {
    {Form::UTF32LE, QByteArrayView("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
    {Form::UTF32BE, QByteArrayView("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
    {Form::UTF8, QByteArrayView("\xEF\xBB\xBF", 3), "UTF-8"},
    {Form::UTF16LE, QByteArrayView("\xFF\xFE", 2), "UTF-16LE"},
    {Form::UTF16BE, QByteArrayView("\xFE\xFF", 2), "UTF-16BE"},
};

}  // namespace

const Mark* Find(QByteArrayView data) {
  for (const Mark& mark : kMarks) {
    if (data.startsWith(mark.bytes)) return &mark;
  }
  return nullptr;
}

QByteArray Of(Form form) {
  for (const Mark& mark : kMarks) {
    if (mark.form == form) return mark.bytes.toByteArray();
  }
  return QByteArray();
}

}  // namespace ByteOrderMark
