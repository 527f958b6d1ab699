#include <gtest/gtest.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <latch>
#include <thread>
#include <vector>

#include "../../../platform/wininet/src/credential_provider.h"

namespace {

BOOL AcceptingProvider(const INTERNET_CREDENTIAL_REQUEST*, LPSTR, DWORD, LPSTR, DWORD, LPVOID) {
  return TRUE;
}

BOOL DecliningProvider(const INTERNET_CREDENTIAL_REQUEST*, LPSTR, DWORD, LPSTR, DWORD, LPVOID) {
  return FALSE;
}

// One provider per installing thread, so any two installs' halves can be told apart.
template <int N>
BOOL NumberedProvider(const INTERNET_CREDENTIAL_REQUEST*, LPSTR, DWORD, LPSTR, DWORD, LPVOID) {
  return N % 2;
}
constexpr INTERNET_CREDENTIAL_PROVIDER kNumberedProviders[] = {
    NumberedProvider<0>, NumberedProvider<1>, NumberedProvider<2>, NumberedProvider<3>};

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

// Each install carries a context of its own; a reader (the one InternetErrorDlg asks) always
// finds one install's provider with that same install's context.
TEST(WininetCredentialProvider, ConcurrentInstallsKeepOneConsistentProvider) {
  constexpr int kInstallers = std::size(kNumberedProviders);
  constexpr int kInstalls = 2000;
  struct Install {
    INTERNET_CREDENTIAL_PROVIDER provider;
  };
  std::vector<std::vector<Install>> installs(kInstallers);
  for (int t = 0; t < kInstallers; ++t) {
    installs[t].assign(kInstalls, Install{kNumberedProviders[t]});
  }
  const INTERNET_CREDENTIAL_PROVIDER original = InternetSetCredentialProvider(nullptr, nullptr);
  constexpr int kReaders = 2;
  std::latch reading(kReaders);  // the installs begin once the readers look
  std::atomic<int> installing{kInstallers};
  std::atomic<int> mismatches{0};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kInstallers; ++t) {
    threads.emplace_back([&, t] {
      reading.wait();
      for (Install& install : installs[t]) {
        const INTERNET_CREDENTIAL_PROVIDER previous =
            InternetSetCredentialProvider(install.provider, &install);
        if (previous != original &&
            std::find(std::begin(kNumberedProviders), std::end(kNumberedProviders), previous) ==
                std::end(kNumberedProviders))
          ++unexpected;
      }
      --installing;
    });
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.emplace_back([&] {
      reading.count_down();
      while (installing > 0) {
        const wininet::CredentialProvider seen = wininet::CurrentCredentialProvider();
        if (seen.context && static_cast<const Install*>(seen.context)->provider != seen.function)
          ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0) << "a provider was seen with another install's context";
  EXPECT_EQ(unexpected, 0);
  InternetSetCredentialProvider(nullptr, nullptr);
}

}  // namespace
