#pragma once

#include "files/LeaseOutputStage.h"

using TextLeaseOutputStage = LeaseOutputStage;
