#include "app/VimoApplication.h"

#include <gtest/gtest.h>

TEST (VimoApplication, noApplicationObjectMeansNoApp)
{
    EXPECT_EQ (vimo::VimoApplication::getApp(), nullptr);
}
