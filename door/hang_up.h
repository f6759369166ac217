#pragma once
// A hang-up travels as CarrierLostExit from where it is noticed (output, a wait, a lock wait) up
// to RunDoor, which runs the carrier-lost ending once. Nothing in between catches it.
struct CarrierLostExit {};  // thrown only by RaiseCarrierLost

// Takes the hang-up: the carrier watch is disarmed and its drop cleared (it has done its work;
// nothing after this raises the hang-up again), then CarrierLostExit is thrown.
[[noreturn]] void RaiseCarrierLost();
// Raises the hang-up when the armed carrier watch has a drop pending; called between steps.
void CheckCarrierEvent();
