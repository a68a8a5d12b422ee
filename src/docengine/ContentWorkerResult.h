#pragma once

#include "docengine/JSONChildRows.h"
#include "docengine/XMLChildRows.h"
#include "docengine/SourceNodeRow.h"
#include "docengine/XMLNodeDetails.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// What the worker hands back. Optional members are the keys an operation wrote.
struct ContentWorkerResult {
  QString error;
  bool cancelled = false;

  std::optional<QByteArray> bytes;
  std::optional<QString> encoding;
  QVariant root;  // JSONValue or XMLDocumentHandle
  std::optional<QString> rootDisplay;
  std::optional<SourceNodeRow> rootRow;
  std::optional<XMLNodeDetails> rootDetails;
  std::optional<QString> identity;
  std::optional<QString> signature;

  std::optional<QList<SourceNodeRow>> rows;
  std::shared_ptr<const JSONChildRows> childRows;  // CHILDREN of JSON asked for as views
  std::shared_ptr<const XMLChildRows> xmlChildRows;  // CHILDREN of XML read into its tree, as views
  // SEARCH of JSON: the node each row's steps reach in rowTree, the tree the worker read, so
  // that a caller showing that same tree need not walk the steps again; kNoNode where the steps
  // reach none.
  static constexpr quint32 kNoNode = 0xFFFFFFFF;
  std::shared_ptr<const JSONTree> rowTree;
  std::vector<quint32> rowNodes;
  std::optional<bool> limited;
  std::optional<QString> text;
  std::optional<QString> displayPath;
  std::optional<QList<XMLNodeDetails::Attribute>> attributes;
};
