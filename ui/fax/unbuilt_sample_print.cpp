// Until the sample print is built its button does nothing.
#include "ui/fax/fax_sample_print.h"

LONG_PTR fax_SamplePrintProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*) { return 0; }
