/*
 * Checks that the event log source is registered lazily on the first message, that a failed
 * registration drops that message and is retried, and that freeing the logger deregisters it.
 */
#include <gtest/gtest.h>

#include "platform/host.h"
#include "platform/sim/event_log.h"
#include "service/event_logger.h"

TEST(TEventLogger, RegistersOnFirstUseRetriesAfterAFailureAndDeregistersWhenFreed) {
  platform::sim::RecordedEventLog log;
  platform::ScopedOverride<platform::EventLog> o(&platform::Host::event_log, &log);
  {
    service::TEventLogger logger(L"SrvBackupVostrani.exe");
    EXPECT_EQ(log.open_sources(), 0u);
    // Only the first registration attempt fails, with code 5, so the message "lost" is dropped and
    // "first" registers the source.
    log.faults.FailNext("register_source", 5);
    logger.LogMessage(L"lost");
    logger.LogMessage(L"first");
    logger.LogMessage(L"second", 2, 3, 4);
    EXPECT_EQ(log.open_sources(), 1u);
  }
  EXPECT_EQ(log.open_sources(), 0u);
  // "first" has the default type, category and id of 1, 0 and 0; "second" carries the 2, 3 and 4
  // it passed.
  const std::vector<platform::sim::EventLogEntry> expected = {{L"SrvBackupVostrani.exe", 1, 0, 0, L"first"},
                                                         {L"SrvBackupVostrani.exe", 2, 3, 4, L"second"}};
  EXPECT_EQ(log.entries(), expected);
}
