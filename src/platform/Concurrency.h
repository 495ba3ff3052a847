// Concurrency: whether a piece of work may start helper threads of its own to finish sooner (a JPEG
// shrunk on a second thread while it decodes, a mask stretched while a picture decodes). That pays
// when cores are idle; a program that already keeps every core busy with work of its own (a batch
// run with one job per core) turns it off, since helpers would then only take turns with the jobs.
//
// Thread: any. The setting is process-wide; allowed until set otherwise.
#pragma once

namespace Concurrency {

void setHelpersAllowed(bool allowed);
bool helpersAllowed();

}  // namespace Concurrency
