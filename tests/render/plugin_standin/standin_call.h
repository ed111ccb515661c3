// What the image plug-in stand-in keeps of its last call: the three file names and copies of the four blocks
// as it received them. Shared by the stand-in and the tests that read it through standin_LastCall.
#pragma once

#include "render/pipeline/img_plugin.h"

struct StandinCall {
  char page[kPluginAnsiNameBytes];
  char result[kPluginAnsiNameBytes];
  char data[kPluginAnsiNameBytes];
  PluginOptionsBlock options;
  PluginStatusBlock status;
  PluginDeviceBlock device;
  BYTE work[kPluginWorkSize];
};
