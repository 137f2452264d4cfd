#pragma once
// Connects the navigation controllers' and the pull tab's social starts to the
// session's Facebook and Twitter sides, with the starting controller as the
// delegate that shows the resulting pages. Main thread only.

void InstallSocialNavWiring();
// Drops the hooks and the registered delegate (tests).
void ReleaseSocialNavWiring();
