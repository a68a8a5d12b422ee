/*
 * Follows the installed service through start, stop and shutdown, checking the module's state
 * after each call.
 */
#include <gtest/gtest.h>

#include "metadata/AsyncFileMetadata.h"
#include "metadata/FileMetadataService.h"

// The program's wiring: the service handed to the lifecycle's slot drives the module with each
// lifecycle call.
TEST(FileMetadataService, InstalledInTheLifecycleSlotAndDrivenThroughIt) {
  AsyncFileMetadata::ResetForTesting();
  BackgroundService* service = FileMetadataService::Install();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(AsyncFileMetadata::Module().mIconSnapshotLock.load(), nullptr);
  service->Initialize();
  // A repeated call must be harmless.
  service->Initialize();
  EXPECT_NE(AsyncFileMetadata::Module().mIconSnapshotLock.load(), nullptr);
  EXPECT_FALSE(service->IsBusy());
  service->RequestStop();
  // The generation is 0 after the reset, so one stop makes it 1.
  EXPECT_EQ(AsyncFileMetadata::Module().mGeneration, 1);
  service->Shutdown();
  EXPECT_TRUE(AsyncFileMetadata::Module().mShutdown);
  EXPECT_EQ(AsyncFileMetadata::Module().mTimer, nullptr);
  EXPECT_FALSE(service->IsBusy());
  // Module state is shared by the whole process, so nothing may remain for later tests.
  AsyncFileMetadata::SetHost(nullptr);
  AsyncFileMetadata::ResetForTesting();
}
