// The sum of n, n - 1, ... 1.
#ifndef SUM_H
#define SUM_H
int SumDown(int n);
#endif
