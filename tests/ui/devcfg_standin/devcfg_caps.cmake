# Writes the sample model's source with the capabilities of the device-configuration client switched on:
# bit 31 (orientation by the larger dimension), 49 (community name), 54 (second media), 57 (SNMP version and
# the second library name, here the same file as the first). Run with -DSOURCE=... -DOUTPUT=...
file(READ ${SOURCE} text)
foreach(pair IN ITEMS "\"26\": 4391442,|\"26\": 2151875090," "\"39\": [8195, 0],|\"39\": [37888003, 0],"
                      "\"MIRELDC2.DLL\"|\"MIRELDC.DLL\"")
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the sample model no longer holds ${from}")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
