// Placeholder of the device-configuration client's web-page opener until the client itself is built.
#include "ui/core/devcfg_client.h"

int adc_OpenDeviceWebPage(HWND /*page*/)
{
  return 0;
}
