#pragma once

#include "files/FileOutputStage.h"

// The write step's stage is the files area's.
using TextOutputStage = FileOutputStage;
using TextOutputStageFactory = FileOutputStageFactory;
