#include "core/Base64.h"

#include <array>
#include <cstring>

namespace Base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kInvalid = 0xFF;

constexpr std::array<unsigned char, 256> DecodeTable() {
  std::array<unsigned char, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  return table;
}

constexpr std::array<unsigned char, 256> kDecode = DecodeTable();

}  // namespace

bool DecodeCanonical(const QByteArray& text, QByteArray& bytes) {
  bytes.clear();
  const qsizetype size = text.size();
  if (size % 4 != 0) return false;
  if (size == 0) return true;
  const auto* in = reinterpret_cast<const unsigned char*>(text.constData());
  const int padding = in[size - 1] == '=' ? (in[size - 2] == '=' ? 2 : 1) : 0;
  bytes.resize(size / 4 * 3 - padding);
  auto* out = reinterpret_cast<unsigned char*>(bytes.data());
  const qsizetype whole = size - (padding ? 4 : 0);
  for (qsizetype i = 0; i < whole; i += 4) {
    const unsigned a = kDecode[in[i]], b = kDecode[in[i + 1]], c = kDecode[in[i + 2]], d = kDecode[in[i + 3]];
    if ((a | b | c | d) > 63) {
      bytes.clear();
      return false;
    }
    const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
    *out++ = static_cast<unsigned char>(v >> 16);
    *out++ = static_cast<unsigned char>(v >> 8);
    *out++ = static_cast<unsigned char>(v);
  }
  if (padding) {
    const unsigned char* q = in + whole;
    const unsigned a = kDecode[q[0]], b = kDecode[q[1]];
    if (a == kInvalid || b == kInvalid) {
      bytes.clear();
      return false;
    }
    if (padding == 2) {
      if ((b & 0x0F) != 0) {  // spare bits must be zero
        bytes.clear();
        return false;
      }
      *out = static_cast<unsigned char>((a << 2) | (b >> 4));
    } else {
      const unsigned c = kDecode[q[2]];
      if (c == kInvalid || (c & 0x03) != 0) {
        bytes.clear();
        return false;
      }
      const unsigned v = (a << 18) | (b << 12) | (c << 6);
      *out++ = static_cast<unsigned char>(v >> 16);
      *out = static_cast<unsigned char>(v >> 8);
    }
  }
  return true;
}

namespace {

// Two output characters for every 12 bits of input.
const std::array<quint16, 4096>& PairTable() {
  static const std::array<quint16, 4096> table = [] {
    std::array<quint16, 4096> t{};
    for (int i = 0; i < 4096; ++i) {
      const char pair[2] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
      std::memcpy(&t[size_t(i)], pair, 2);
    }
    return t;
  }();
  return table;
}

}  // namespace

void Append(QByteArray& out, const QByteArray& bytes) {
  const std::array<quint16, 4096>& pairs = PairTable();
  const qsizetype start = out.size();
  const qsizetype whole = bytes.size() / 3;
  const qsizetype rest = bytes.size() % 3;
  out.resize(start + (whole + (rest ? 1 : 0)) * 4);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
  char* to = out.data() + start;
  for (qsizetype i = 0; i < whole; ++i, in += 3, to += 4) {
    const quint32 v = (quint32(in[0]) << 16) | (quint32(in[1]) << 8) | in[2];
    std::memcpy(to, &pairs[v >> 12], 2);
    std::memcpy(to + 2, &pairs[v & 0xFFF], 2);
  }
  if (rest == 1) {
    to[0] = kAlphabet[in[0] >> 2];
    to[1] = kAlphabet[(in[0] & 3) << 4];
    to[2] = '=';
    to[3] = '=';
  } else if (rest == 2) {
    to[0] = kAlphabet[in[0] >> 2];
    to[1] = kAlphabet[((in[0] & 3) << 4) | (in[1] >> 4)];
    to[2] = kAlphabet[(in[1] & 15) << 2];
    to[3] = '=';
  }
}

std::optional<QByteArray> DecodeStrict(const QByteArray& text) {
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::move(decoded.decoded);
}

QByteArray DecodeLenient(const QByteArray& text) { return QByteArray::fromBase64(text); }

}  // namespace Base64
