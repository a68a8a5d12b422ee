/*
 * Gives a parsed document to a handle that frees it.
 */
#include "docengine/XMLDocumentHandle.h"

// Takes ownership; null frees nothing.
XMLDocumentHandle::XMLDocumentHandle(xmlDocPtr document) : mDocument(document, [](xmlDocPtr d) {
  if (d) xmlFreeDoc(d);
}) {}
