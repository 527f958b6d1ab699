/*
 * Exercises InternetSetCredentialProvider, which swaps the installed credential provider and
 * returns the one it replaced. The two stub providers are not called here; only their addresses
 * are compared, first in sequence and then from four threads at once.
 */
#include <gtest/gtest.h>
#include <wininet.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

BOOL AcceptingProvider(const INTERNET_CREDENTIAL_REQUEST*, LPSTR, DWORD, LPSTR, DWORD, LPVOID) {
  return TRUE;
}

BOOL DecliningProvider(const INTERNET_CREDENTIAL_REQUEST*, LPSTR, DWORD, LPSTR, DWORD, LPVOID) {
  return FALSE;
}

TEST(WininetCredentialProvider, InstallingReturnsThePreviousProvider) {
  const INTERNET_CREDENTIAL_PROVIDER original =
      InternetSetCredentialProvider(DecliningProvider, nullptr);
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(InternetSetCredentialProvider(AcceptingProvider, nullptr), DecliningProvider);
  EXPECT_EQ(InternetSetCredentialProvider(nullptr, nullptr), AcceptingProvider);
  // The return value shows what the nullptr call above had put in place, so this holds only if the
  // default provider was installed when the test began.
  EXPECT_EQ(InternetSetCredentialProvider(original, nullptr), original) << "nullptr restores";
}

TEST(WininetCredentialProvider, ConcurrentInstallsKeepOneConsistentProvider) {
  const INTERNET_CREDENTIAL_PROVIDER original = InternetSetCredentialProvider(nullptr, nullptr);
  std::atomic<bool> unexpected{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const INTERNET_CREDENTIAL_PROVIDER mine = t % 2 ? DecliningProvider : AcceptingProvider;
      for (int i = 0; i < 500; ++i) {
        const INTERNET_CREDENTIAL_PROVIDER previous = InternetSetCredentialProvider(mine, nullptr);
        // The threads overwrite each other in any order, so a swap may return either stub or the
        // starting provider, but nothing else.
        if (previous != DecliningProvider && previous != AcceptingProvider && previous != original)
          unexpected = true;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(unexpected);
  InternetSetCredentialProvider(nullptr, nullptr);
}

}  // namespace
