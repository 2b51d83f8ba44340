#pragma once
// The one place where the thread's window messages are taken from the queue and handed
// on (Windows): every message loop of the program goes through it, so a window of
// controls (one with the "control parent" style) gets its keyboard handling (Tab, Enter,
// Escape) from the dialog manager in every loop, modal or not.
namespace relaydesk::ui {

// Hands on every message waiting, then returns. False when the loop is asked to end
// (the quit message stays queued for the loop that waits for it).
bool DispatchWaitingMessages();

// The yield of a long piece of work (DoEvents, a download's wait): hands on what is
// waiting, but looks at the queue once a millisecond at most. Looking is a call into the
// system each time (under Wine a round trip to its server), and a download yields after
// every kilobyte; no window or user can tell once a millisecond from always.
void YieldToMessages();

// Waits for one message and hands it on. False when the loop is asked to end (the quit
// message stays queued); `exitCode` then holds its code.
bool WaitAndDispatchMessage(int& exitCode);

}  // namespace relaydesk::ui
