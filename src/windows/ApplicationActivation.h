#pragma once

// Whether the application must be brought to the front before it shows a window by itself, and
// bringing it there. The checks mirror a desktop's activation policy, front state and the
// "user-interface element" marker; tests replace the probe.
namespace ApplicationActivation {

struct Probe {
  bool regularPolicy = true;
  bool frontmost = true;
  bool uiElement = false;  // the bundle marks the application as a user-interface element
};

// The facts as this desktop gives them.
Probe CurrentProbe();

// Replaces the probe (tests); an empty function restores the real one.
void SetProbeOverride(Probe (*probe)());

bool ActivationNeeded();

// How many times the application was brought forward (tests read it).
int ActivationCount();

}  // namespace ApplicationActivation

namespace CoreBasicUI {

// Brings the application to the front even when another application is active.
void ActivateApplication();

}  // namespace CoreBasicUI
