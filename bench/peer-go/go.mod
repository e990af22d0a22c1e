module quillfern/bench/peer-go

go 1.19
