#include "logic/voiptalk/voip_impl/voip_common/gpu_image_filter.h"

#include "gtest/gtest.h"
