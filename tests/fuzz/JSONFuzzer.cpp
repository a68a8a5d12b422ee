// The JSON tree against a strict parser (simdjson's DOM): the same texts accepted and, value by
// value, the same kinds, keys, strings and counts; a refusal gives a message and an offset
// inside the text. The direct pass and the plain walk each hold to that.
#include "FuzzSupport.h"

#include "json/model/JSONTree.h"

#include <simdjson.h>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kName = "json";

// The strict parser's verdict; false in known: it refuses for a reason of its own that is not
// JSON's grammar (numbers beyond its range, its depth limit), where the tree may rightly differ.
bool StrictAccepts(const QByteArray& text, simdjson::dom::parser& parser, simdjson::dom::element& root, bool& known) {
  known = true;
  // The true lets simdjson copy the text into a padded buffer of its own, so the parse does not
  // rest on what lies behind the text.
  const auto error = parser.parse(text.constData(), size_t(text.size()), true).get(root);
  switch (error) {
    case simdjson::SUCCESS: return true;
    case simdjson::NUMBER_ERROR:
    case simdjson::NUMBER_OUT_OF_RANGE:
    case simdjson::DEPTH_ERROR:
    case simdjson::CAPACITY:
      // 1e999 ends here: it fits JSON's grammar but no double, so the caller must not hold the
      // tree to this refusal.
      known = false;
      return false;
    default: return false;
  }
}

QString Where(quint32 node) { return QStringLiteral(" at node %1").arg(node); }

// Walks both trees in step with a stack of its own instead of recursion, starting from the strict
// root and node 0. The root must come from an accepted parse and its parser must not have parsed
// again since, because simdjson's elements point into the parser.
void Compare(const JSONTree& tree, simdjson::dom::element root, const char* form) {
  struct Step {
    simdjson::dom::element element;
    quint32 node;
  };
  std::vector<Step> stack{{root, 0}};
  quint32 seen = 0;
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    ++seen;
    const quint32 n = step.node;
    // Checked before KindOf, since n comes from FirstChild and NextSibling and may lie past the
    // last node.
    FUZZ_CHECK(n < tree.NodeCount(), kName, QStringLiteral("%1: fewer values than the strict parser").arg(form));
    using T = simdjson::dom::element_type;
    const JSONTree::Kind kind = tree.KindOf(n);
    switch (step.element.type()) {
      case T::ARRAY: {
        FUZZ_CHECK(kind == JSONTree::Kind::Array, kName, QStringLiteral("%1: not an array").arg(form) + Where(n));
        // value_unsafe skips the error check; the switch on type() has already settled that this
        // is an array.
        const simdjson::dom::array array = step.element.get_array().value_unsafe();
        FUZZ_CHECK(tree.ChildCount(n) == array.size(), kName, QStringLiteral("%1: array size").arg(form) + Where(n));
        std::vector<Step> children;
        quint32 child = tree.FirstChild(n);
        for (const simdjson::dom::element item : array) {
          children.push_back({item, child});
          child = tree.NextSibling(child);
        }
        // After the last child, NextSibling must land where the container itself ends. In
        // [1,[2],3] the nodes are 0 to 4: the inner array is node 2, its only child 3 leads on to
        // 4, and so must node 2. An empty container has FirstChild equal to NextSibling.
        FUZZ_CHECK(child == tree.NextSibling(n), kName, QStringLiteral("%1: subtree end").arg(form) + Where(n));
        // Pushed in reverse, so the first child is popped first and values are compared in text
        // order.
        stack.insert(stack.end(), children.rbegin(), children.rend());
        break;
      }
      case T::OBJECT: {
        FUZZ_CHECK(kind == JSONTree::Kind::Object, kName, QStringLiteral("%1: not an object").arg(form) + Where(n));
        const simdjson::dom::object object = step.element.get_object().value_unsafe();
        FUZZ_CHECK(tree.ChildCount(n) == object.size(), kName, QStringLiteral("%1: member count").arg(form) + Where(n));
        std::vector<Step> children;
        quint32 child = tree.FirstChild(n);
        for (const auto field : object) {
          // Members are matched by position, so a repeated key is compared once for each time it
          // occurs. simdjson gives keys unescaped, so KeyBytes must be unescaped too.
          FUZZ_CHECK(tree.KeyBytes(child) == QByteArray(field.key.data(), qsizetype(field.key.size())), kName,
                     QStringLiteral("%1: key").arg(form) + Where(child));
          children.push_back({field.value, child});
          child = tree.NextSibling(child);
        }
        FUZZ_CHECK(child == tree.NextSibling(n), kName, QStringLiteral("%1: subtree end").arg(form) + Where(n));
        stack.insert(stack.end(), children.rbegin(), children.rend());
        break;
      }
      case T::STRING: {
        FUZZ_CHECK(kind == JSONTree::Kind::String, kName, QStringLiteral("%1: not a string").arg(form) + Where(n));
        const std::string_view text = step.element.get_string().value_unsafe();
        // Built with the explicit length, so a string with an escaped zero character is compared
        // to its end.
        FUZZ_CHECK(tree.StringBytes(n) == QByteArray(text.data(), qsizetype(text.size())), kName,
                   QStringLiteral("%1: string").arg(form) + Where(n));
        break;
      }
      case T::BOOL:
        FUZZ_CHECK(kind == JSONTree::Kind::Boolean && tree.BooleanValue(n) == step.element.get_bool().value_unsafe(),
                   kName, QStringLiteral("%1: boolean").arg(form) + Where(n));
        break;
      case T::NULL_VALUE:
        FUZZ_CHECK(kind == JSONTree::Kind::Null, kName, QStringLiteral("%1: not null").arg(form) + Where(n));
        break;
      // simdjson has several number types where the tree has one kind; only the kind is compared,
      // not the numeric value.
      default:
        FUZZ_CHECK(kind == JSONTree::Kind::Number, kName, QStringLiteral("%1: not a number").arg(form) + Where(n));
        break;
    }
  }
  // The check on n catches missing nodes, this one nodes the walk did not reach: [1,2] must give
  // exactly 3.
  FUZZ_CHECK(seen == tree.NodeCount(), kName, QStringLiteral("%1: more values than the strict parser").arg(form));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy with simdjson's padding behind it, as documents are read.
  QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  // Only the capacity grows; text.size() stays the input's size, against which offsets are checked
  // below.
  text.reserve(text.size() + qsizetype(simdjson::SIMDJSON_PADDING));
  // Kept between runs to reuse its buffers. It parses once a run, so root stays valid for all
  // three comparisons.
  static simdjson::dom::parser parser;
  simdjson::dom::element root;
  bool known = true;
  const bool strict = StrictAccepts(text, parser, root, known);
  // The tree, the plain walk, and the tree built in parts (two to five of them).
  std::shared_ptr<const JSONTree> whole;
  QString wholeMessage;
  // The tree must come first: the parts are compared with its result and message.
  for (const int way : {0, 1, 2}) {
    const char* form = way == 0 ? "tree" : way == 1 ? "walk" : "parts";
    JSONTree::ParseError error;
    // The input's size picks the number of parts: 7 bytes ask for 2 + 3 = 5.
    const auto tree = way == 0   ? JSONTree::Parse(text, error)
                      : way == 1 ? JSONTree::ParseReference(text, error)
                                 : JSONTree::ParseInParts(text, error, 2 + int(size % 4));
    if (way == 0) {
      whole = tree;
      wholeMessage = error.message;
    }
    // Runs before known is looked at, so the parts must match the tree even where the strict
    // parser gives no verdict. For a refusal the messages are compared, not the offsets.
    if (way == 2) {
      FUZZ_CHECK((tree != nullptr) == (whole != nullptr), kName, QStringLiteral("parts: not the tree's acceptance"));
      FUZZ_CHECK(tree || error.message == wholeMessage, kName, QStringLiteral("parts: not the tree's message"));
      if (tree && whole) {
        // Equal counts first, so that At(i) stays inside both trees.
        FUZZ_CHECK(tree->NodeCount() == whole->NodeCount(), kName, QStringLiteral("parts: not the tree's values"));
        for (quint32 i = 0; i < tree->NodeCount(); ++i) {
          const JSONTree::Node a = tree->At(i), b = whole->At(i);
          FUZZ_CHECK(a.valueStart == b.valueStart && a.valueEnd == b.valueEnd && a.subtreeEnd == b.subtreeEnd &&
                         a.bits == b.bits,
                     kName, QStringLiteral("parts: value %1 differs from the tree's").arg(i));
        }
      }
    }
    if (!tree) {
      FUZZ_CHECK(!error.message.isEmpty(), kName, QStringLiteral("%1: a refusal without a message").arg(form));
      // Both ends are allowed: -1, and the size itself, just past the last byte.
      FUZZ_CHECK(error.offset >= -1 && error.offset <= qint64(size), kName,
                 QStringLiteral("%1: offset %2 outside the text").arg(form).arg(error.offset));
      if (known) FUZZ_CHECK(!strict, kName, QStringLiteral("%1 refuses what the strict parser accepts: ").arg(form) + error.message);
      // What the parser refuses as a whole is placed at the byte at fault, for a reader to mend.
      if (error.message == QLatin1String("The JSON text is not valid UTF-8."))
        FUZZ_CHECK(error.offset >= 0 && error.offset < qint64(size) && simdjson::validate_utf8(text.constData(), size_t(error.offset)) &&
                       !simdjson::validate_utf8(text.constData() + error.offset, std::min<size_t>(4, size - size_t(error.offset))),
                   kName, QStringLiteral("%1: invalid UTF-8 placed at %2").arg(form).arg(error.offset));
      // Matched by its exact wording: if the parser's message changes, this check no longer runs.
      // The cast matters where char is signed, as a byte such as 0xC3 would be negative and pass
      // as below 0x20.
      if (error.message == QLatin1String("A JSON string holds a control character that must be escaped."))
        FUZZ_CHECK(error.offset >= 0 && error.offset < qint64(size) && static_cast<unsigned char>(text.at(error.offset)) < 0x20,
                   kName, QStringLiteral("%1: a control character placed at %2").arg(form).arg(error.offset));
      continue;
    }
    if (!known) continue;
    // Must precede Compare, as root holds a document only when the strict parser accepted the
    // text.
    FUZZ_CHECK(strict, kName, QStringLiteral("%1 accepts what the strict parser refuses").arg(form));
    Compare(*tree, root, form);
  }
  return 0;
}
