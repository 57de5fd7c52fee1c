#pragma once
// Puts the main-frame state together with the subsystems' shares of it, and
// takes it apart again. The real frame and the tests that need the whole
// program state call these around the state's own life.
class CMainFrameState;

// After CMainFrameState's constructor (which reads the state's settings).
void AssembleFrameState(CMainFrameState& frame);
// Before CMainFrameState's destructor.
void DismantleFrameState(CMainFrameState& frame);
