#pragma once

#include "docengine/ContentWorkerRequest.h"
#include "docengine/edit/DestinationSnapshotInfo.h"

#include <optional>

// The request keys of tree edits, save checks and saves, on top of what every worker request
// carries. Optional members are keys that may be absent; the operations that need one refuse
// a request without it.
struct ContentWorkerEditRequest : ContentWorkerRequest {
  // TREE_EDIT. "mode", "path" and "previewXML" are the base request's.
  QByteArray treeBytes;
  QString treeEncoding;
  QString action;
  QString name;
  bool rename = false;
  bool replaceValue = false;
  // An XML "edit" that replaces the text of an element holding child elements removes them;
  // only a request that says so may do that.
  bool replaceContent = false;
  std::optional<QString> nodeType;
  std::optional<QString> value;

  // EXPORT_PREPARE and EXPORT. "source", "bytes", "kind" and "encoding" are the base request's.
  QString destination;
  bool inPlace = false;
  QString sourceIdentity;
  std::optional<QString> sourceSignature;
  bool saveDocument = false;
  std::optional<DestinationSnapshotInfo> snapshot;
  std::optional<QString> draft;
  std::optional<QString> lineEnding;
  bool formatXML = false;
  // EXPORT of a JSON document's formatted form: "bytes" are the source, written as JSONText's
  // indented JSON, or with formatJSONTokens from its own tokens as a tree edit's preview is.
  bool formatJSON = false;
  bool formatJSONTokens = false;
};
