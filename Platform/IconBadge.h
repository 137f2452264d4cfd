#pragma once
// The number on the application's icon (0: no badge). Main thread.
int GetApplicationIconBadgeNumber();
void SetApplicationIconBadgeNumber(int number);
