// The number of the raw data resource that holds the background picture in the Windows module;
// read by the resource compiler as well as by C++.
#pragma once

#define KV_BACKGROUND_RESOURCE 101
