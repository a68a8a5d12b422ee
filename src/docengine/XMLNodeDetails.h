#pragma once

#include <QList>
#include <QString>

#include <optional>

// Details of one XML node: what DETAILS writes and what LOAD puts under "rootDetails".
struct XMLNodeDetails {
  struct Attribute {
    QString name;
    QString value;
    bool operator==(const Attribute&) const = default;
  };

  std::optional<QString> displayPath;
  std::optional<QString> text;
  std::optional<QList<Attribute>> attributes;
};

