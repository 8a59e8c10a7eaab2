/* measure RESULT SECONDS MEGABYTES COMMAND [ARG...]: runs COMMAND under a wall-clock limit and an
   address-space limit and writes "STATUS SECONDS PEAK_KB" to the file RESULT once it ends: the exit status (128 + the
   signal when killed, "timeout" when the clock ran out), the wall time and the child's peak resident set
   from wait4.  The benches use it so that a compile that explodes is stopped and reported, never left to
   take the machine down. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t expired = 0;

static void
on_alarm (int sig)
{
  (void) sig;
  expired = 1;
}

static double
now (void)
{
  struct timespec t;
  clock_gettime (CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

int
main (int argc, char * argv[])
{
  if (argc < 5)
    {
      fputs ("usage: measure RESULT SECONDS MEGABYTES COMMAND [ARG...]\n", stderr);
      return 2;
    }
  FILE * result = fopen (argv[1], "w");
  if (result == 0)
    {
      perror (argv[1]);
      return 2;
    }
  unsigned seconds = (unsigned) strtoul (argv[2], 0, 10);
  rlim_t bytes = (rlim_t) strtoull (argv[3], 0, 10) << 20;
  double t0 = now ();
  pid_t child = fork ();
  if (child < 0)
    {
      perror ("fork");
      return 2;
    }
  if (child == 0)
    {
      struct rlimit limit = { bytes, bytes };
      setrlimit (RLIMIT_AS, &limit);
      execvp (argv[4], argv + 4);
      perror (argv[4]);
      _exit (127);
    }
  /* No SA_RESTART: the alarm must interrupt wait4. */
  struct sigaction action = { 0 };
  action.sa_handler = on_alarm;
  sigaction (SIGALRM, &action, 0);
  alarm (seconds);
  int status = 0;
  struct rusage usage;
  while (wait4 (child, &status, 0, &usage) < 0)
    {
      if (errno != EINTR)
        {
          perror ("wait4");
          return 2;
        }
      if (expired)
        kill (child, SIGKILL);
    }
  double t1 = now ();
  if (expired)
    fprintf (result, "timeout");
  else if (WIFSIGNALED (status))
    fprintf (result, "%d", 128 + WTERMSIG (status));
  else
    fprintf (result, "%d", WEXITSTATUS (status));
  fprintf (result, " %.3f %ld\n", t1 - t0, usage.ru_maxrss);
  return fclose (result) == 0 ? 0 : 2;
}
