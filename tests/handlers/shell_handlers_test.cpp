#include "shell/shell_handlers.h"

#include <gtest/gtest.h>

#include "host/text/gbk.h"
#include "support/fake_runtime_services.h"

namespace {

TEST(OnWindowCreated, WritesTheInputPrompt) {
  FakeRuntimeServices host;
  OnWindowCreated(host);
  EXPECT_EQ(host.messages, std::vector<Text>{GbkFromUtf8("[提示]:请输入要提取的QQ号码... ")});
}

TEST(OnQqBoxKeyDown, EnterExtractsAndOtherKeysDoNothing) {
  struct Case {
    int key_code;
    bool extracts;
  };
  for (const Case c : {Case{13, true}, Case{65, false}, Case{10, false}}) {
    FakeRuntimeServices host;
    host.qq_box = "10001";
    host.workers = FakeRuntimeServices::Workers::Hold;
    OnQqBoxKeyDown(host, c.key_code);
    EXPECT_EQ(host.workers_started, c.extracts ? 1 : 0) << c.key_code;
  }
}

}  // namespace
