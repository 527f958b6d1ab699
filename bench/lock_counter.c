// An LD_PRELOAD library that counts, in the process it is loaded into, mutex acquisitions
// (pthread_mutex_lock and pthread_mutex_trylock called through the dynamic linker), returns from
// condition waits (each takes its mutex again) and threads created. At exit it writes the totals,
// then the counts per thread name and the busiest threads, to the file named by
// ORVANE_LOCK_COUNT_FILE:
//   locks N
//   trylocks N
//   cond_waits N
//   threads_created N
//   name NAME threads N locks N          one line per thread name ("main"; a thread that names
//                                        itself has its name, any other "by-" and its creator's)
//   thread NAME locks N cond_waits N     the eight threads that took the most locks
// glibc's own internal locks (malloc's, stdio's) do not go through these calls and are not counted.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum { kSlots = 32768, kBusiest = 8, kNameSize = 16 };

// One thread's counts (threads past the last slot share it).
struct ThreadCounts {
  _Alignas(64) atomic_ulong locks;
  atomic_ulong trylocks;
  atomic_ulong cond_waits;
  char name[kNameSize];
};

static struct ThreadCounts slots[kSlots];
static atomic_uint slots_used;
static atomic_ulong threads_created;
static _Thread_local struct ThreadCounts* own_slot;

int __pthread_mutex_lock(pthread_mutex_t* mutex);
int __pthread_mutex_trylock(pthread_mutex_t* mutex);

static struct ThreadCounts* OwnSlot(void) {
  if (own_slot) return own_slot;
  const unsigned index = atomic_fetch_add(&slots_used, 1);
  own_slot = &slots[index < kSlots ? index : kSlots - 1];
  if (index < kSlots && syscall(SYS_gettid) == getpid()) strcpy(own_slot->name, "main");
  return own_slot;
}

static const char* NameOf(const struct ThreadCounts* slot) {
  return slot->name[0] ? slot->name : "-";
}

static void Count(atomic_ulong* counter) {
  atomic_fetch_add_explicit(counter, 1, memory_order_relaxed);
}

static void* Next(const char* name, const char* version) {
  void* next = dlvsym(RTLD_NEXT, name, version);
  if (!next) {
    fprintf(stderr, "lock_counter: no %s@%s\n", name, version);
    abort();
  }
  return next;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  Count(&OwnSlot()->locks);
  return __pthread_mutex_lock(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  Count(&OwnSlot()->trylocks);
  return __pthread_mutex_trylock(mutex);
}

int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
  static int (*next)(pthread_cond_t*, pthread_mutex_t*);
  if (!next) next = Next("pthread_cond_wait", "GLIBC_2.3.2");
  const int result = next(cond, mutex);
  Count(&OwnSlot()->cond_waits);
  return result;
}

int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex,
                           const struct timespec* deadline) {
  static int (*next)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
  if (!next) next = Next("pthread_cond_timedwait", "GLIBC_2.3.2");
  const int result = next(cond, mutex, deadline);
  Count(&OwnSlot()->cond_waits);
  return result;
}

int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock,
                           const struct timespec* deadline) {
  static int (*next)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
  if (!next) next = Next("pthread_cond_clockwait", "GLIBC_2.30");
  const int result = next(cond, mutex, clock, deadline);
  Count(&OwnSlot()->cond_waits);
  return result;
}

// A thread that never names itself is named after the thread that created it ("by-main").
struct ThreadStart {
  void* (*routine)(void*);
  void* argument;
  char creator[kNameSize];
};

static void* StartNamed(void* raw) {
  struct ThreadStart start = *(struct ThreadStart*)raw;
  free(raw);
  static const char prefix[] = "by-";
  char* name = OwnSlot()->name;
  const size_t length = strnlen(start.creator, kNameSize - sizeof prefix);  // cut to fit
  memcpy(name, prefix, sizeof prefix - 1);
  memcpy(name + sizeof prefix - 1, start.creator, length);
  name[sizeof prefix - 1 + length] = '\0';
  return start.routine(start.argument);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                   void* argument) {
  static int (*next)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  if (!next) next = Next("pthread_create", "GLIBC_2.34");
  Count(&threads_created);
  struct ThreadStart* start = malloc(sizeof *start);
  if (!start) return next(thread, attributes, routine, argument);
  start->routine = routine;
  start->argument = argument;
  strcpy(start->creator, NameOf(OwnSlot()));
  const int result = next(thread, attributes, StartNamed, start);
  if (result != 0) free(start);
  return result;
}

int pthread_setname_np(pthread_t thread, const char* name) {
  static int (*next)(pthread_t, const char*);
  if (!next) next = Next("pthread_setname_np", "GLIBC_2.34");
  if (pthread_equal(thread, pthread_self())) {
    strncpy(OwnSlot()->name, name, kNameSize - 1);
  }
  return next(thread, name);
}

static unsigned long Load(const atomic_ulong* counter) {
  return atomic_load_explicit(counter, memory_order_relaxed);
}

static void WriteNames(FILE* out, unsigned used) {
  for (unsigned i = 0; i < used; ++i) {
    int seen = 0;
    for (unsigned j = 0; j < i && !seen; ++j)
      seen = strcmp(NameOf(&slots[i]), NameOf(&slots[j])) == 0;
    if (seen) continue;
    unsigned long threads = 0, locks = 0;
    for (unsigned j = i; j < used; ++j) {
      if (strcmp(NameOf(&slots[i]), NameOf(&slots[j])) != 0) continue;
      ++threads;
      locks += Load(&slots[j].locks) + Load(&slots[j].trylocks);
    }
    fprintf(out, "name %s threads %lu locks %lu\n", NameOf(&slots[i]), threads, locks);
  }
}

static int ByLocksDescending(const void* a, const void* b) {
  const unsigned long left = Load(&(*(struct ThreadCounts* const*)a)->locks);
  const unsigned long right = Load(&(*(struct ThreadCounts* const*)b)->locks);
  return left < right ? 1 : left > right ? -1 : 0;
}

static void WriteBusiest(FILE* out, unsigned used) {
  static struct ThreadCounts* order[kSlots];
  for (unsigned i = 0; i < used; ++i) order[i] = &slots[i];
  qsort(order, used, sizeof order[0], ByLocksDescending);
  for (unsigned i = 0; i < used && i < kBusiest; ++i) {
    fprintf(out, "thread %s locks %lu cond_waits %lu\n", NameOf(order[i]), Load(&order[i]->locks),
            Load(&order[i]->cond_waits));
  }
}

__attribute__((destructor)) static void WriteCounts(void) {
  const char* path = getenv("ORVANE_LOCK_COUNT_FILE");
  if (!path) return;
  FILE* out = fopen(path, "w");
  if (!out) return;
  unsigned used = atomic_load(&slots_used);
  if (used > kSlots) used = kSlots;
  unsigned long locks = 0, trylocks = 0, cond_waits = 0;
  for (unsigned i = 0; i < used; ++i) {
    locks += Load(&slots[i].locks);
    trylocks += Load(&slots[i].trylocks);
    cond_waits += Load(&slots[i].cond_waits);
  }
  fprintf(out, "locks %lu\ntrylocks %lu\ncond_waits %lu\nthreads_created %lu\n", locks, trylocks,
          cond_waits, atomic_load(&threads_created));
  WriteNames(out, used);
  WriteBusiest(out, used);
  fclose(out);
}
