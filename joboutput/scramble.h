// String scramble and base64 of protected account texts, shared by every deliverable.
//
// The routines live with the settings model (settings/scramble_codec.cpp), the lowest layer that scrambles
// and reveals texts, so that every module linking the settings model has them.
#pragma once

#include "settings/scramble_codec.h"
