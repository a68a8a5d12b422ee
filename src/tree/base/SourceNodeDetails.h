#pragma once

#include <QList>
#include <QString>

#include <optional>

// Details of one document node: what DETAILS writes and what LOAD puts under "rootDetails" (an
// XML window's; the JSON window shows its nodes from their rows).
struct SourceNodeDetails {
  struct Attribute {
    QString name;
    QString value;  // cut for the attributes table, with a note, where it is long
    // The whole value where value is cut and Copy can give it.
    std::optional<QString> whole = std::nullopt;
    bool operator==(const Attribute&) const = default;
  };

  std::optional<QString> displayPath;
  std::optional<QString> text;
  std::optional<QList<Attribute>> attributes;
};
