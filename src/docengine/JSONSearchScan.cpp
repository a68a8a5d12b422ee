#include "docengine/JSONSearchScan.h"

#include <QStringMatcher>

#include <cstring>
#include <string>
#include <vector>

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool IsASCII(const char* data, qsizetype length) {
  for (qsizetype i = 0; i < length; ++i)
    if (static_cast<unsigned char>(data[i]) >= 0x80) return false;
  return true;
}

void AppendLower(std::string& out, const char* data, qsizetype length) {
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(length));
  for (qsizetype i = 0; i < length; ++i) out[at + static_cast<size_t>(i)] = Lower(data[i]);
}

// The texts are short: a scan for the first byte beats memmem's set-up.
bool Contains(const std::string& haystack, const std::string& needle) {
  if (haystack.size() < needle.size()) return false;
  const char* p = haystack.data();
  const char* last = p + (haystack.size() - needle.size());
  const char first = needle.front();
  const size_t rest = needle.size() - 1;
  while (p <= last) {
    p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(last - p) + 1));
    if (!p) return false;
    if (std::memcmp(p + 1, needle.data() + 1, rest) == 0) return true;
    ++p;
  }
  return false;
}

// "[index]", as the walk's labels write it.
void AppendIndexStep(std::string& out, quint32 index) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + index % 10);
    index /= 10;
  } while (index);
  out.push_back('[');
  while (n) out.push_back(digits[--n]);
  out.push_back(']');
}

}  // namespace

namespace JSONSearchScan {

Answer Scan(const JSONTree& tree, const QString& query, const std::function<bool()>& cancelled) {
  if (query.isEmpty()) return Answer::Unknown;
  std::string needle;
  for (QChar c : query) {
    // Folding is plain ASCII lower-casing only for an ASCII query.
    if (c.unicode() >= 0x80) return Answer::Unknown;
    needle.push_back(Lower(static_cast<char>(c.unicode())));
  }
  const QStringMatcher matcher(query, Qt::CaseInsensitive);
  const size_t reach = needle.size() - 1;  // a match can reach this far past a piece it starts in

  struct Frame {
    quint32 end;       // one past the container's last descendant
    size_t pathSize;   // size of the container's own path
    quint32 next = 0;  // position of the next child
    bool object = false;
  };
  std::vector<Frame> stack;
  std::string path = "$";
  std::string label;
  std::string head;  // label, space, the path's first bytes
  std::string tail;  // the path from where the parent's ends (less a match's reach), space, text
  QByteArray decoded;
  const char* text = tree.Text().constData();
  const quint32 count = tree.NodeCount();
  for (quint32 i = 0; i < count; ++i) {
    if ((i & 1023) == 0 && cancelled && cancelled()) return Answer::Unknown;
    while (!stack.empty() && stack.back().end <= i) stack.pop_back();
    path.resize(stack.empty() ? 1 : stack.back().pathSize);
    const size_t parentPath = stack.empty() ? 0 : path.size();  // the root's "$" is its own
    label.clear();
    if (stack.empty()) {
      label = "#root";
    } else if (!stack.back().object) {
      AppendIndexStep(label, stack.back().next++);
      path.append(label);
    } else {
      qsizetype start = 0;
      qsizetype length = 0;
      tree.KeyRange(i, start, length);
      const char* key = text + start;
      // A key is its own literal when it has no escape and no control character.
      for (qsizetype k = 0; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(key[k]);
        if (c >= 0x80 || c < 0x20 || c == '\\' || c == '"') return Answer::Unknown;
      }
      AppendLower(label, key, length);
      path.append("[\"");
      path.append(label);
      path.append("\"]");
    }

    head = label;
    head.push_back(' ');
    const bool shortPath = path.size() < needle.size();
    if (shortPath) {
      head.append(path);  // a match may run from the label through the path into the text
    } else {
      head.append(path, 0, reach);
      if (Contains(head, needle)) return Answer::Hit;
    }
    // The parent's path held no match, or the parent would have been a hit.
    const size_t from = shortPath ? 0 : (parentPath > reach ? parentPath - reach : 0);
    tail.assign(path, from, std::string::npos);

    const JSONTree::Kind kind = tree.KindOf(i);
    if (kind == JSONTree::Kind::Array || kind == JSONTree::Kind::Object) {
      Frame f;
      f.end = tree.NextSibling(i);
      f.pathSize = path.size();
      f.object = kind == JSONTree::Kind::Object;
      stack.push_back(f);
    } else {
      const JSONTree::Node& n = tree.At(i);
      const char* value = text + n.valueStart;
      qsizetype length = static_cast<qsizetype>(n.valueEnd - n.valueStart);
      if (kind == JSONTree::Kind::String) {
        ++value;
        length -= 2;
        if (std::memchr(value, '\\', static_cast<size_t>(length))) {
          decoded = tree.StringBytes(i);
          value = decoded.constData();
          length = decoded.size();
        }
      } else if (kind == JSONTree::Kind::Null) {
        value = "null";
        length = 4;
      }
      if (!IsASCII(value, length)) {
        // Case folding beyond ASCII: the same text and matcher as the full walk.
        const QString whole = QString::fromLatin1(shortPath ? head : head.substr(0, label.size() + 1) + path) +
                              u' ' + QString::fromUtf8(value, length);
        if (matcher.indexIn(whole) >= 0) return Answer::Hit;
        continue;
      }
      tail.push_back(' ');
      AppendLower(tail, value, length);
      if (shortPath) head.append(tail, path.size() - from, std::string::npos);
    }
    if (Contains(shortPath ? head : tail, needle)) return Answer::Hit;
  }
  return Answer::NoHit;
}

}  // namespace JSONSearchScan
