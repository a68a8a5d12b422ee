#include <gtest/gtest.h>

#include "app/AppServices.h"
#include "metadata/AsyncFileMetadata.h"
#include "metadata/FileMetadataService.h"

// The program's wiring: the slot the lifecycle calls holds the service, and each lifecycle call
// reaches the module.
TEST(FileMetadataService, InstalledInTheLifecycleSlotAndDrivenThroughIt) {
  AsyncFileMetadata::ResetForTesting();
  AppServices::Reset();
  AppServices::SetFileMetadata(FileMetadataService::Install());
  BackgroundService* service = AppServices::FileMetadata();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(AsyncFileMetadata::Module().mIconSnapshotLock.load(), nullptr);
  service->Initialize();
  service->Initialize();
  EXPECT_NE(AsyncFileMetadata::Module().mIconSnapshotLock.load(), nullptr);
  EXPECT_FALSE(service->IsBusy());
  service->RequestStop();
  EXPECT_EQ(AsyncFileMetadata::Module().mGeneration, 1);
  service->Shutdown();
  EXPECT_TRUE(AsyncFileMetadata::Module().mShutdown);
  EXPECT_EQ(AsyncFileMetadata::Module().mTimer, nullptr);
  EXPECT_FALSE(service->IsBusy());
  AppServices::Reset();
  AsyncFileMetadata::SetHost(nullptr);
  AsyncFileMetadata::ResetForTesting();
}
