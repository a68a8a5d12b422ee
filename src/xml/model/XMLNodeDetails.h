#pragma once

#include "tree/base/SourceNodeDetails.h"

// Details of one XML node, in the form every tree window's answers carry.
using XMLNodeDetails = SourceNodeDetails;
